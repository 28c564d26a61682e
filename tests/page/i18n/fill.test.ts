// fill(): placeholders filled in the current language, counts worded by the locale's plural
// rules, and values isolated inside right-to-left text.
import { afterEach, describe, expect, it } from "vitest";
import { fill, format_count, format_money, keep_ltr, set_current_language } from "../../../page/i18n/index";
import { parse_message, placeholders_of } from "../../../page/i18n/message.mjs";

const LRI = "\u2066";
const FSI = "\u2068";
const PDI = "\u2069";

const POLISH_SALES = "{n, plural, one {# sprzedaż} few {# sprzedaże} many {# sprzedaży} other {# sprzedaży}}";
const ARABIC_DAYS = "{n, plural, zero {لا أيام} one {يوم واحد} two {يومان} few {# أيام} many {# يومًا} other {# يوم}}";

const in_language = <T>(code: string, run: () => T): T => {
  set_current_language(code);
  return run();
};
afterEach(() => set_current_language("en"));

describe("fill", () => {
  it.each<[string, string, Record<string, string | number>, string]>([
    ["en", "Sales: {n}", { n: 1234 }, "Sales: 1,234"],
    ["de", "Verkäufe: {n}", { n: 1234 }, "Verkäufe: 1.234"],
    ["pl", POLISH_SALES, { n: 1 }, "1 sprzedaż"],
    ["pl", POLISH_SALES, { n: 3 }, "3 sprzedaże"],
    ["pl", POLISH_SALES, { n: 5 }, "5 sprzedaży"],
    ["pl", POLISH_SALES, { n: 22 }, "22 sprzedaże"],
    ["pl", POLISH_SALES, { n: 1000 }, `${new Intl.NumberFormat("pl-PL").format(1000)} sprzedaży`],
    ["de", "{n, plural, =0 {Noch keine Verkäufe} one {# Verkauf} other {# Verkäufe}}", { n: 0 }, "Noch keine Verkäufe"],
    ["de", "{n, plural, =0 {Noch keine Verkäufe} one {# Verkauf} other {# Verkäufe}}", { n: 1 }, "1 Verkauf"],
    ["en", "{plan} licence active", { plan: "Pro" }, "Pro licence active"],
    ["en", "Sign in with {email}.", { email: "$& {n} $1" }, "Sign in with $& {n} $1."],
    ["en", "Sales: {n}", {}, "Sales: {n}"],
    ["en", "Sales: {n", { n: 2 }, "Sales: {n"],
    ["en", "Broken {n, plural, one {#}} {email}", { email: "a@b.fr" }, "Broken {n, plural, one {#}} a@b.fr"],
  ])("%s: %j with %j", (code, text, values, expected) => {
    expect(in_language(code, () => fill(text, values))).toBe(expected);
  });

  it("uses each Arabic plural form and isolates the count", () => {
    const days = (n: number) => in_language("ar", () => fill(ARABIC_DAYS, { n }));
    const digits = (n: number) => FSI + new Intl.NumberFormat("ar").format(n) + PDI;
    expect([0, 1, 2, 3, 11, 100].map(days)).toEqual([
      "لا أيام", "يوم واحد", "يومان", `${digits(3)} أيام`, `${digits(11)} يومًا`, `${digits(100)} يوم`,
    ]);
  });

  it("keeps addresses, invoice numbers and versions left to right inside right-to-left text", () => {
    const text = "تم الدفع · الفاتورة {invoice} · {email} · {plan}";
    const values = { invoice: "CV-2026-000042", email: "1st@garage.fr", plan: "Pro" };
    for (const code of ["ar", "he", "fa"]) {
      expect(in_language(code, () => fill(text, values)), code).toBe(
        `تم الدفع · الفاتورة ${LRI}CV-2026-000042${PDI} · ${LRI}1st@garage.fr${PDI} · ${FSI}Pro${PDI}`);
      expect(in_language(code, () => keep_ltr("a@b.fr"))).toBe(`${LRI}a@b.fr${PDI}`);
      expect(in_language(code, () => format_money(100))).toMatch(new RegExp(`^${FSI}.*${PDI}$`, "u"));
    }
    expect(in_language("de", () => fill(text, values))).not.toMatch(/[\u2066-\u2069]/);
    expect(in_language("en", () => keep_ltr("a@b.fr") + format_money(100))).toBe("a@b.fr€1.00");
  });

  it("formats counts in the locale's digits", () => {
    expect(in_language("fa", () => format_count(1234))).toBe(new Intl.NumberFormat("fa").format(1234));
    expect(in_language("fr", () => format_count(1234))).toBe(new Intl.NumberFormat("fr-FR").format(1234));
  });
});

describe("parse_message", () => {
  it.each([
    ["Sales: {n}", ["n"]],
    ["{email} · {invoice} · {email}", ["email", "invoice"]],
    [POLISH_SALES, ["n"]],
    ["{n, plural, one {{plan}: #} other {{plan}: #}}", ["n", "plan"]],
    ["No braces at all", []],
  ])("names the placeholders of %j", (text, names) => {
    expect(placeholders_of(text)).toEqual(names);
  });

  it.each([
    ["Sales: {n", /unclosed "\{"/],
    ["Sales: n}", /without its "\{"/],
    ["{N}", /not a placeholder name/],
    ["{n, select, a {x} other {y}}", /only "\{n, plural, …\}"/],
    ["{n, plural, one {x}}", /no "other"/],
    ["{n, plural, some {x} other {y}}", /"some" is not a plural selector/],
    ["{n, plural, one {x} one {y} other {z}}", /written twice/],
    ["{n, plural, one {x} other {y}", /unclosed plural choice/],
  ])("refuses %j", (text, why) => {
    expect(() => parse_message(text)).toThrow(why);
  });
});
