// How complete each translated table is, key by key.
//   table_coverage(table, allowed)  → { missing, empty, same, placeholders, plurals } (lists of lines)
//   allowed_as_english(code, list)  → (key) => may the key stay in English in that language
//   coverage_lines(coverages)       → the compact report, one block per table with a problem
//
// A table is complete when every key is present and not empty, no value is the English
// text unless the key is a name or a code (or listed for the language in
// untranslated_allowed.json), every value has exactly the placeholders of its key, and a
// plural choice uses only the plural forms of the table's locale.
import { parse_message, placeholders_of, plural_selectors_of } from "../message.mjs";

// Keys per kind of problem a report names before it summarises the rest.
export const SHOWN_KEYS = 3;
export const KINDS = [
  ["missing", "missing"], ["empty", "empty"], ["same", "same as English"],
  ["placeholders", "placeholders differ"], ["plurals", "plural forms"],
];
const CATEGORY = /^(zero|one|two|few|many|other)$/;

const quote = (text) => JSON.stringify(text.length > 60 ? `${text.slice(0, 57)}…` : text);

// A key made only of names, codes, numbers, placeholders and punctuation reads the same
// in every language.
export function allowed_as_english(code, list) {
  const names = (list.names ?? []).slice().sort((a, b) => b.length - a.length);
  const listed = new Set([...(list.languages?.["*"] ?? []), ...(list.languages?.[code] ?? [])]);
  return (key) => {
    if (listed.has(key)) return true;
    let rest = key.replace(/\{[^{}]*\}/g, " ");
    for (const name of names) rest = rest.split(name).join(" ");
    return !/\p{L}/u.test(rest);
  };
}

const describe_placeholders = (names) => (names.length === 0 ? "none" : names.map((n) => `{${n}}`).join(" "));

function placeholder_problem(key, value) {
  let want;
  try {
    want = placeholders_of(key);
  } catch (error) {
    return `${quote(key)}: the key itself is malformed (${error.message})`;
  }
  let have;
  try {
    have = placeholders_of(value);
  } catch (error) {
    return `${quote(key)}: ${error.message}`;
  }
  if (want.join(" ") === have.join(" ")) return null;
  return `${quote(key)}: ${describe_placeholders(have)}, expected ${describe_placeholders(want)}`;
}

function plural_problem(key, value, categories) {
  try {
    parse_message(value);
  } catch {
    return null; // reported with the placeholders
  }
  const wrong = plural_selectors_of(value).filter((s) => CATEGORY.test(s) && !categories.includes(s));
  return wrong.length === 0 ? null : `${quote(key)}: ${wrong.join(", ")} (the locale has ${categories.join(", ")})`;
}

// table: { code, locale, entries: [[key, expected value]], old: Map of the file }.
export function table_coverage({ code, locale, entries, old }, allowed) {
  const categories = new Intl.PluralRules(locale).resolvedOptions().pluralCategories;
  const result = { code, missing: [], empty: [], same: [], placeholders: [], plurals: [] };
  const may_stay = allowed_as_english(code, allowed);
  for (const [key] of entries) {
    if (!old.has(key)) {
      result.missing.push(quote(key));
      continue;
    }
    const value = old.get(key);
    if (value === "") {
      result.empty.push(quote(key));
      continue;
    }
    if (value === key && !may_stay(key)) result.same.push(quote(key));
    const placeholders = placeholder_problem(key, value);
    if (placeholders) result.placeholders.push(placeholders);
    const plurals = plural_problem(key, value, categories);
    if (plurals) result.plurals.push(plurals);
  }
  return result;
}

export const is_complete = (coverage) => KINDS.every(([kind]) => coverage[kind].length === 0);

export function coverage_lines(coverages, label_of = (code) => code) {
  const lines = [];
  for (const coverage of coverages.filter((c) => !is_complete(c))) {
    const counts = KINDS.filter(([kind]) => coverage[kind].length > 0)
      .map(([kind, title]) => `${coverage[kind].length} ${title}`);
    lines.push(`${coverage.code.padEnd(3)} ${label_of(coverage.code)}: ${counts.join(", ")}`);
    for (const [kind, title] of KINDS) {
      const items = coverage[kind];
      if (items.length === 0) continue;
      // A placeholder or plural slip is a single fix each: show them all.
      const shown = kind === "placeholders" || kind === "plurals" ? items : items.slice(0, SHOWN_KEYS);
      const more = items.length > shown.length ? `, … and ${items.length - shown.length} more` : "";
      lines.push(`  ${title}: ${shown.join(", ")}${more}`);
    }
  }
  return lines;
}
