// The grammar of a catalogue text, shared by the page and tools/catalog.mjs.
//   "{name}"                                     a placeholder, filled in at run time
//   "{n, plural, one {# Datei} other {# Dateien}}"  a count worded by its plural form: the
//       selectors are the categories of Intl.PluralRules for the locale ("zero", "one", "two",
//       "few", "many", "other") or an exact value ("=0"); "#" is the formatted count and
//       "other" is required.
// Nothing else is special: a text without braces is plain.
//
//   parse_message(text)          → parts; throws MessageError on a malformed text
//   placeholders_of(text)        → the placeholder names, sorted, each once
//   plural_selectors_of(text)    → every selector written in a plural choice
//   render_message(text, values, { plural_of, number_of, value_of })
//       → the text with its placeholders filled; a text that does not parse has its plain
//         "{name}" placeholders replaced and is otherwise shown as written
export class MessageError extends Error {}

export const PLURAL_KEYWORD = "plural";
export const REQUIRED_SELECTOR = "other";
const NAME = /^[a-z_][a-z0-9_]*$/;
const EXACT_SELECTOR = /^=\d+$/;
const CATEGORY_SELECTOR = /^(zero|one|two|few|many|other)$/;

// parts: string | { name } | { name, choices: [[selector, parts]] } | { count: true }
export function parse_message(text) {
  let at = 0;
  const fail = (why) => {
    throw new MessageError(`${why} at character ${at + 1}`);
  };
  const parse_parts = (in_choice) => {
    const parts = [];
    let plain = "";
    const flush = () => {
      if (plain !== "") parts.push(plain);
      plain = "";
    };
    while (at < text.length) {
      const c = text[at];
      if (c === "}") {
        if (!in_choice) fail("a \"}\" without its \"{\"");
        break;
      }
      if (c === "#" && in_choice) {
        flush();
        parts.push({ count: true });
        at += 1;
      } else if (c === "{") {
        flush();
        parts.push(parse_placeholder());
      } else {
        plain += c;
        at += 1;
      }
    }
    flush();
    return parts;
  };
  const parse_placeholder = () => {
    const open = at;
    at += 1;
    const end = text.slice(at).search(/[,}]/);
    if (end === -1) fail("an unclosed \"{\"");
    const name = text.slice(at, at + end).trim();
    if (!NAME.test(name)) {
      at = open;
      fail(`"{${name}" is not a placeholder name`);
    }
    at += end;
    if (text[at] === "}") {
      at += 1;
      return { name };
    }
    at += 1; // ","
    const kind_end = text.indexOf(",", at);
    if (kind_end === -1 || text.slice(at, kind_end).trim() !== PLURAL_KEYWORD) fail(`only "{${name}, plural, …}" may follow a placeholder name`);
    at = kind_end + 1;
    const choices = [];
    for (;;) {
      while (/\s/.test(text[at] ?? "")) at += 1;
      if (text[at] === "}") {
        at += 1;
        break;
      }
      const brace = text.indexOf("{", at);
      if (brace === -1) fail(`an unclosed plural choice of "${name}"`);
      const selector = text.slice(at, brace).trim();
      if (!EXACT_SELECTOR.test(selector) && !CATEGORY_SELECTOR.test(selector)) fail(`"${selector}" is not a plural selector`);
      if (choices.some(([s]) => s === selector)) fail(`the plural selector "${selector}" is written twice`);
      at = brace + 1;
      const parts = parse_parts(true);
      if (text[at] !== "}") fail(`an unclosed plural choice "${selector}"`);
      at += 1;
      choices.push([selector, parts]);
    }
    if (!choices.some(([s]) => s === REQUIRED_SELECTOR)) fail(`the plural choice of "${name}" has no "${REQUIRED_SELECTOR}"`);
    return { name, choices };
  };
  return parse_parts(false);
}

function walk(parts, visit) {
  for (const part of parts) {
    if (typeof part === "string") continue;
    visit(part);
    if (part.choices) for (const [, inner] of part.choices) walk(inner, visit);
  }
}

export function placeholders_of(text) {
  const names = new Set();
  walk(parse_message(text), (part) => {
    if (part.name) names.add(part.name);
  });
  return [...names].sort();
}

export function plural_selectors_of(text) {
  const selectors = new Set();
  walk(parse_message(text), (part) => {
    if (part.choices) for (const [selector] of part.choices) selectors.add(selector);
  });
  return [...selectors];
}

function choose(choices, count, plural_of) {
  const exact = choices.find(([selector]) => selector === `=${count}`);
  if (exact) return exact[1];
  const category = plural_of(count);
  return (choices.find(([selector]) => selector === category) ?? choices.find(([s]) => s === REQUIRED_SELECTOR))[1];
}

export function render_message(text, values, { plural_of, number_of, value_of }) {
  let parts;
  try {
    parts = parse_message(text);
  } catch {
    return text.replace(/\{([a-z_][a-z0-9_]*)\}/g, (whole, name) =>
      Object.hasOwn(values, name) ? value_of(name, values[name]) : whole);
  }
  const render = (list, count) => list.map((part) => {
    if (typeof part === "string") return part;
    if (part.count) return number_of(count);
    if (!Object.hasOwn(values, part.name)) return `{${part.name}}`;
    const value = values[part.name];
    if (!part.choices) return value_of(part.name, value);
    const n = Number(value);
    return Number.isFinite(n) ? render(choose(part.choices, n, plural_of), n) : value_of(part.name, value);
  }).join("");
  return render(parts, 0);
}
