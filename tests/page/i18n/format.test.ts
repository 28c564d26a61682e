import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  format_date, format_date_time, format_long_date, format_money, set_current_language,
} from "../../../page/i18n/index";

const NNBSP = "\u202f";
const NBSP = "\u00a0";
const intl_euros = (locale: string, euros: number) =>
  new Intl.NumberFormat(locale, { style: "currency", currency: "EUR" }).format(euros);
// Inside a right-to-left text an amount is one isolated unit, in the locale's own layout.
const isolated = (text: string) => `\u2068${text}\u2069`;

// Dates are checked in a time zone west of Greenwich, where reading a calendar date as
// midnight UTC would show the day before.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "America/New_York";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

afterEach(() => set_current_language("en"));

describe("format_money", () => {
  it.each<[string, unknown, string]>([
    ["en", 123456, "€1,234.56"],
    ["fr", 123456, `1${NNBSP}234,56${NBSP}€`],
    ["de", 123456, `1.234,56${NBSP}€`],
    ["en", 5, "€0.05"],
    ["en", -150, "-€1.50"],
    ["en", "250", "€2.50"],
    ["en", 0, "€0.00"],
    ["en", null, "€0.00"],
    ["en", undefined, "€0.00"],
    ["en", "", "€0.00"],
    ["en", "not a number", "€0.00"],
    ["ar", 123456, isolated(intl_euros("ar", 1234.56))],
    ["fa", 123456, isolated(intl_euros("fa", 1234.56))],
    ["nb", 123456, intl_euros("nb-NO", 1234.56)],
  ])("%s: %j cents → %j", (code, cents, expected) => {
    set_current_language(code);
    expect(format_money(cents)).toBe(expected);
  });

  it("follows a change of language", () => {
    set_current_language("fr");
    const french = format_money(100);
    set_current_language("en");
    expect(format_money(100)).toBe("€1.00");
    expect(french).not.toBe("€1.00");
  });
});

describe("format_date_time", () => {
  it.each<[string, unknown, string]>([
    ["en", "2025-03-31T12:00:00Z", "31 Mar 2025, 08:00:00"],
    ["fr", "2025-03-31T12:00:00Z", "31 mars 2025, 08:00:00"],
    ["en", "", "—"],
    ["en", null, "—"],
    ["en", undefined, "—"],
    ["en", "soon", "soon"],
  ])("%s: %j → %j", (code, value, expected) => {
    set_current_language(code);
    expect(format_date_time(value)).toBe(expected);
  });
});

describe("format_date", () => {
  it.each<[string, unknown, string]>([
    ["en", "2025-03-31", "31/03/2025"],
    ["de", "2025-03-31", "31.3.2025"],
    ["en", "2025-04-01T02:30:00Z", "31/03/2025"],
    ["en", "2025-13-45", "2025-13-45"],
    ["en", "2025-02-30", "2025-02-30"],
    ["en", "", ""],
    ["en", null, ""],
  ])("%s: %j → %j", (code, value, expected) => {
    set_current_language(code);
    expect(format_date(value)).toBe(expected);
  });
});

describe("format_long_date", () => {
  it.each([
    ["en", "31 March 2025"],
    ["fr", "31 mars 2025"],
    ["de", "31. März 2025"],
  ])("%s → %j", (code, expected) => {
    set_current_language(code);
    expect(format_long_date(new Date(2025, 2, 31))).toBe(expected);
  });

  it("shows nothing for an invalid date", () => {
    expect(format_long_date(new Date(Number.NaN))).toBe("");
  });
});
