// Builds the 32 catalogue tables from the text pairs and the key families, and compares
// them with the files on disk.
//   catalogue_keys(pairs, families)       → { keys: [{english, french}], extra_keys, problems }
//   build_table(code, keys, extra, old)   → [[english, text]] in catalogue order
//   serialize_table(entries) / parse_table(text, name)
//   describe_difference(expected, actual) → lines saying how a file differs
//   completion(entries)                   → { translated, total }
//
// Order: the text pairs first (page files in path order, each pair where it first
// appears), then the families in the order they are listed. The reverse French map
// lets the later of two keys with the same French win, so this order is part of the
// catalogue's meaning and never depends on what is already on disk.

export const IDENTITY_LANGUAGE = "en";
export const PAIR_LANGUAGE = "fr";
// How many differing keys a check prints per file before it summarises the rest.
export const SHOWN_DIFFERENCES = 8;

const FAMILY_ORDER = [
  "field_labels", "messages", "plan_features", "declaration",
  "backend_messages", "auth_messages", "network_messages",
];

export function catalogue_keys(pairs, families) {
  const keys = [];
  const french_of = new Map();
  const origin_of = new Map();
  const problems = [];
  const add = (english, french, origin) => {
    if (!french_of.has(english)) {
      french_of.set(english, french);
      origin_of.set(english, origin);
      keys.push({ english, french });
    } else if (french_of.get(english) !== french) {
      problems.push(`"${english}" has two French texts: "${french_of.get(english)}" (${origin_of.get(english)}) ` +
        `and "${french}" (${origin})`);
    }
  };
  for (const pair of pairs) add(pair.english, pair.french, `${pair.file}:${pair.line}`);
  for (const family of FAMILY_ORDER) {
    const rows = families[family];
    if (!Array.isArray(rows)) {
      problems.push(`catalog_keys.json: the family "${family}" is missing`);
      continue;
    }
    for (const row of rows) add(row.en, row.fr, `catalog_keys.json ${family}`);
  }
  const error_table = families.error_table ?? [];
  for (const row of error_table) {
    if (french_of.has(row.en) && french_of.get(row.en) !== row.fr) {
      problems.push(`"${row.en}" has two French texts: "${french_of.get(row.en)}" (${origin_of.get(row.en)}) ` +
        `and "${row.fr}" (catalog_keys.json error_table)`);
    }
  }
  // The lookup messages of the error table carry their own English and French, so
  // only the other languages need them as keys.
  const extra_keys = error_table
    .filter((row) => row.catalogued && !french_of.has(row.en))
    .map((row) => row.en);
  return { keys, extra_keys, problems };
}

export function build_table(code, keys, extra_keys, old = new Map()) {
  if (code === IDENTITY_LANGUAGE) return keys.map(({ english }) => [english, english]);
  if (code === PAIR_LANGUAGE) return keys.map(({ english, french }) => [english, french]);
  const kept = (english) => (typeof old.get(english) === "string" ? old.get(english) : "");
  return [...keys.map(({ english }) => english), ...extra_keys].map((english) => [english, kept(english)]);
}

// Written by hand rather than through an object, so that a key that looks like a number
// keeps its place.
export const serialize_table = (entries) =>
  entries.length === 0 ? "{}\n"
    : `{\n${entries.map(([k, v]) => `  ${JSON.stringify(k)}: ${JSON.stringify(v)}`).join(",\n")}\n}\n`;

export function parse_table(text, name) {
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new Error(`${name}: not valid JSON (${error.message})`);
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new Error(`${name}: must hold one object of English text → translation`);
  }
  const wrong = Object.entries(value).find(([, v]) => typeof v !== "string");
  if (wrong) throw new Error(`${name}: the value of "${wrong[0]}" is not a text`);
  return new Map(Object.entries(value));
}

export function describe_difference(expected, actual) {
  const want = new Map(expected);
  const lines = [];
  const list = (title, items) => {
    if (items.length === 0) return;
    lines.push(`${items.length} ${title}:`);
    for (const item of items.slice(0, SHOWN_DIFFERENCES)) lines.push(`    ${item}`);
    if (items.length > SHOWN_DIFFERENCES) lines.push(`    … and ${items.length - SHOWN_DIFFERENCES} more`);
  };
  list("missing keys", expected.filter(([k]) => !actual.has(k)).map(([k]) => JSON.stringify(k)));
  list("keys no longer used", [...actual.keys()].filter((k) => !want.has(k)).map((k) => JSON.stringify(k)));
  list("wrong texts", expected.filter(([k, v]) => actual.has(k) && actual.get(k) !== v)
    .map(([k, v]) => `${JSON.stringify(k)}: ${JSON.stringify(actual.get(k))} should be ${JSON.stringify(v)}`));
  if (lines.length === 0) lines.push("keys out of order or not in the canonical layout");
  return lines;
}

export const completion = (entries) => ({
  translated: entries.filter(([, v]) => v !== "").length,
  total: entries.length,
});
