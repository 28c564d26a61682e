// escape_html: the one gate for every service or user value put into markup. A leaf: the
// language selector (i18n/), the frame (core/) and every feature use it.
const ENTITIES: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

const SPECIAL = /[&<>"']/;
const SPECIALS = /[&<>"']/g;

export function escape_html(value: unknown): string {
  if (value === null || value === undefined) return "";
  const text = String(value);
  // Most values hold none of the five characters: they go out as they are, without a copy.
  return SPECIAL.test(text) ? text.replace(SPECIALS, (ch) => ENTITIES[ch] ?? ch) : text;
}
