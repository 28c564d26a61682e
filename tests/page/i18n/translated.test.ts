// The resolution operations in four translated languages, each checked against what its
// table says: the tests hold whatever wording the translator chose, and fail while a value
// they need is still empty (the page would show English there).
import { afterEach, describe, expect, it } from "vitest";
import {
  ERROR_TABLE, field_label, fill, locale_of, localize, set_current_language, translate_error, translate_text,
} from "../../../page/i18n/index";
import { TABLES } from "../../../page/i18n/translations";

const GENERIC = "Unable to complete this operation. Please try again.";
const MISSING = "Complete the required company fields.";
const LEI_ROW = ERROR_TABLE[2]!; // catalogued for the 30 other languages
const COUNTRY_ROW = ERROR_TABLE[0]!; // carries only its own English and French

/** The translation of an English key in a table; an empty or missing value fails the test. */
function translation(code: string, english: string): string {
  const text = TABLES[code]?.[english];
  expect(text, `${code}.json has no translation of ${JSON.stringify(english)}`).toBeTruthy();
  return text!;
}

afterEach(() => set_current_language("en"));

describe.each(["de", "pl", "ja", "ar"])("in %s", (code) => {
  const run = <T>(fn: () => T): T => {
    set_current_language(code);
    return fn();
  };

  it("resolves text pairs and field labels through the table", () => {
    for (const [french, english] of [
      ["Se connecter", "Sign in"], ["Ventes : {n}", "Sales: {n}"], ["Nouvelle activation", "New activation"],
    ] as const) {
      expect(run(() => localize(french, english)), english).toBe(translation(code, english));
    }
    expect(run(() => field_label("tax_number"))).toBe(translation(code, "VAT number"));
  });

  it.each([
    ["a backend message", "Sale not found.", "Sale not found."],
    ["an auth message", "Invalid login credentials", "Invalid login credentials"],
    ["a French backend text arriving at run time", "Vente introuvable.", "Sale not found."],
    ["a French text pair arriving at run time", "Mot de passe copié.", "Password copied."],
    ["a fetch failure", "Failed to fetch", "Failed to fetch"],
    ["a lookup message of the error table", LEI_ROW.english, LEI_ROW.english],
    ["a missing company field", "Missing company field: city", MISSING],
    ["an unknown message", "Server unavailable (502)", GENERIC],
    ["an empty message", "", GENERIC],
  ])("translate_error of %s", (_, message, key) => {
    const shown = run(() => translate_error(message));
    expect(shown).toBe(translation(code, key));
    expect(run(() => translate_error(shown)), "translating twice changes nothing").toBe(shown);
  });

  it("keeps lookup texts that carry only their own wording", () => {
    expect(run(() => translate_error(COUNTRY_ROW.english))).toBe(COUNTRY_ROW.english);
    expect(run(() => translate_error(LEI_ROW.french))).toBe(LEI_ROW.french);
  });

  it.each([
    ["a plan feature line", "12 months of updates", "12 months of updates"],
    ["the French of a plan feature line", "12 mois de mises à jour", "12 months of updates"],
    ["a backend message", "Proof not found.", "Proof not found."],
  ])("translate_text of %s", (_, text, key) => {
    expect(run(() => translate_text(text))).toBe(translation(code, key));
  });

  it("passes a text outside the catalogue and its own translations through", () => {
    expect(run(() => translate_text("Activated 3 licences for ACME"))).toBe("Activated 3 licences for ACME");
    const own = translation(code, "Sale not found.");
    expect(run(() => translate_text(own))).toBe(own);
  });

  it("fills every placeholder of the translated counts and addresses", () => {
    const sales = run(() => fill(localize("Ventes : {n}", "Sales: {n}"), { n: 3 }));
    expect(sales).not.toMatch(/\{n[,}]/);
    expect(sales).toContain(new Intl.NumberFormat(locale_of(code)).format(3));
    const hint = run(() => fill(localize("Connectez-vous avec {email} et votre mot de passe revendeur.",
      "Sign in with {email} and your reseller password."), { email: "a@b.fr" }));
    expect(hint).toContain("a@b.fr");
    expect(hint).not.toContain("{email}");
  });
});
