// Filling a resolved text with its values, in the current language.
//   fill(text, values)   "{name}" → the value; a number in the locale's digits, and a
//                        "{n, plural, …}" choice worded by the locale's plural rules
//   format_count(n)      a count in the locale's digits and grouping
//   keep_ltr(text)       an e-mail address, invoice number or version kept left to right
//                        inside a right-to-left text
//
// In a right-to-left language every filled-in value is isolated (Unicode isolates, which
// work in text content and in HTML alike), so its characters never mix with the sentence
// around it: addresses, invoice numbers and versions are isolated left to right, other
// values (a plan, a company, a count) take the direction of their own first letter.
import { render_message, type MessageValue } from "./message.mjs";
import { current_language, is_rtl, locale_of } from "./languages";

const LEFT_TO_RIGHT_ISOLATE = "\u2066";
const FIRST_STRONG_ISOLATE = "\u2068";
const POP_DIRECTIONAL_ISOLATE = "\u2069";
// Placeholders whose values are written left to right in every language.
const LTR_PLACEHOLDERS: ReadonlySet<string> = new Set(["email", "invoice", "version"]);

const counts = new Map<string, Intl.NumberFormat>();
const plurals = new Map<string, Intl.PluralRules>();

function once<T>(cache: Map<string, T>, locale: string, make: (locale: string) => T): T {
  let made = cache.get(locale);
  if (!made) {
    made = make(locale);
    cache.set(locale, made);
  }
  return made;
}

const locale = (): string => locale_of(current_language());

export const format_count = (n: number): string =>
  once(counts, locale(), (l) => new Intl.NumberFormat(l, { maximumFractionDigits: 0 })).format(n);

const isolate = (mark: string, text: string): string =>
  is_rtl(current_language()) && text !== "" ? mark + text + POP_DIRECTIONAL_ISOLATE : text;

export const keep_ltr = (text: string): string => isolate(LEFT_TO_RIGHT_ISOLATE, text);

export const keep_own_direction = (text: string): string => isolate(FIRST_STRONG_ISOLATE, text);

export function fill(text: string, values: Readonly<Record<string, MessageValue>>): string {
  return render_message(text, values, {
    plural_of: (n) => once(plurals, locale(), (l) => new Intl.PluralRules(l)).select(n),
    number_of: (n) => keep_own_direction(format_count(n)),
    value_of: (name, value) => {
      const shown = typeof value === "number" ? format_count(value) : value;
      return LTR_PLACEHOLDERS.has(name) ? keep_ltr(shown) : keep_own_direction(shown);
    },
  });
}
