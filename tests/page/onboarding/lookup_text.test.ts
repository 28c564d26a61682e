import { describe, expect, it } from "vitest";
import { clean_lookup_text, country_prefix, lookup_text_complete } from "../../../page/onboarding/lookup_text";

describe("clean_lookup_text", () => {
  it.each([
    ["732 829 320 00074", "73282932000074"],
    ["FR.65-912/345\t675", "FR65912345675"],
    ["pl-123-456-78", "pl12345678"],
    ["  ", ""],
    ["HRB 999999", "HRB999999"],
  ])("%j becomes %j", (text, cleaned) => {
    expect(clean_lookup_text(text)).toBe(cleaned);
  });
});

describe("lookup_text_complete", () => {
  it.each([
    ["1234", false],
    ["12 34", false],
    ["1.2/3-4", false],
    ["1 2 3 4 5", true],
    ["12345", true],
    ["FR123", true],
    ["", false],
  ])("%j: %s", (text, complete) => {
    expect(lookup_text_complete(text)).toBe(complete);
  });
});

describe("country_prefix", () => {
  it.each([
    ["pl-123-456-78", "PL"],
    ["FR 65 912 345 675", "FR"],
    ["de136695976", "DE"],
    ["US12345", "US"],
    ["CN91310000MA1FL2X3KP", "CN"],
    ["US1234", null],
    ["912345675", null],
    ["1PL2345678", null],
    ["PLX", null],
    ["P1234567", null],
    ["ÉT12345", null],
    ["", null],
  ])("%j gives %j", (text, prefix) => {
    expect(country_prefix(text)).toBe(prefix);
  });
});
