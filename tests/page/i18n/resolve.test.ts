import { afterEach, describe, expect, it } from "vitest";
import {
  CATALOGUED_ERROR_ROWS, ERROR_TABLE, field_label, FIELD_LABELS, LANGUAGES, localize, NETWORK_MESSAGES,
  set_current_language, translate_error, translate_text,
} from "../../../page/i18n/index";
import { TABLES } from "../../../page/i18n/translations";

const GENERIC = "Unable to complete this operation. Please try again.";
const GENERIC_FR = "Cette opération n’a pas pu aboutir. Réessayez.";
const MISSING = "Complete the required company fields.";
const MISSING_FR = "Complétez les champs obligatoires de votre entreprise.";
const NETWORK_FR = "Connexion à Calvora impossible. Vérifiez votre connexion Internet.";
const LEI_ROW = ERROR_TABLE[2]!; // "No matching LEI record was found for this country."

// What a language shows for an English key: its translation, or the English text.
const shown = (code: string, english: string): string => TABLES[code]?.[english] || english;

const in_language = <T>(code: string, run: () => T): T => {
  set_current_language(code);
  return run();
};

afterEach(() => set_current_language("en"));

// A key the German table has not translated yet, to show the English fallback.
const untranslated_de = Object.keys(TABLES.en!).find((k) => TABLES.de?.[k] === "");

describe("localize", () => {
  it.each([
    ["en", "Langue", "Language", "Language"],
    ["fr", "Langue", "Language", "Langue"],
    ["de", "Langue", "Language", shown("de", "Language")],
    ["de", "Texte absent du catalogue", "Text missing from the catalogue", "Text missing from the catalogue"],
    ["fr", "", "Language", "Langue"],
  ])("%s: (%j, %j) → %j", (code, french, english, expected) => {
    expect(in_language(code, () => localize(french, english))).toBe(expected);
  });

  // Once the German table is complete there is nothing left to fall back from.
  it.skipIf(untranslated_de === undefined)("shows English where the German table is still empty", () => {
    expect(in_language("de", () => localize("peu importe", untranslated_de!))).toBe(untranslated_de);
  });
});

describe("translate_text", () => {
  it.each([
    ["en", "Vente introuvable.", "Sale not found."],
    ["en", "Sale not found.", "Sale not found."],
    ["fr", "Sale not found.", "Vente introuvable."],
    ["fr", "Vente introuvable.", "Vente introuvable."],
    ["de", "Langue", shown("de", "Language")],
    ["de", "Language", shown("de", "Language")],
    ["en", "Activated 3 licences for ACME", "Activated 3 licences for ACME"],
    ["fr", "constructor", "constructor"],
    ["en", null, ""],
    ["en", undefined, ""],
  ])("%s: %j → %j", (code, text, expected) => {
    expect(in_language(code, () => translate_text(text))).toBe(expected);
  });

  it("maps a French text shared by two keys to the later key", () => {
    const [failed, network] = NETWORK_MESSAGES;
    expect(TABLES.fr![failed!.english]).toBe(TABLES.fr![network!.english]);
    expect(in_language("en", () => translate_text(NETWORK_FR))).toBe(network!.english);
  });

  it("follows the later key for every French text the catalogue shares", () => {
    const last_key = new Map<string, string>();
    for (const [english, french] of Object.entries(TABLES.fr!)) last_key.set(french, english);
    for (const [french, english] of last_key) {
      expect(in_language("en", () => translate_text(french))).toBe(english);
    }
  });
});

describe("translate_error", () => {
  it.each<[string, string, unknown, string]>([
    ["French lookup text stays, in English", "en", "Aucun LEI ne correspond à ce pays.", "Aucun LEI ne correspond à ce pays."],
    ["French lookup text stays, in German", "de", LEI_ROW.french, LEI_ROW.french],
    ["English lookup text, in English", "en", LEI_ROW.english, LEI_ROW.english],
    ["English lookup text, in French", "fr", LEI_ROW.english, LEI_ROW.french],
    ["English lookup text, in German", "de", LEI_ROW.english, shown("de", LEI_ROW.english)],
    ["uncatalogued lookup row, in German", "de", ERROR_TABLE[0]!.english, ERROR_TABLE[0]!.english],
    ["catalogue key, in French", "fr", "Sale not found.", "Vente introuvable."],
    ["catalogue key, in English", "en", "Sale not found.", "Sale not found."],
    ["French catalogue text, in English", "en", "Vente introuvable.", "Sale not found."],
    ["text of the current table", "de", shown("de", "Language"), shown("de", "Language")],
    ["missing field, in English", "en", "Missing company field: legal_name", MISSING],
    ["missing field, in French", "fr", "Missing company field: legal_name", MISSING_FR],
    ["missing field, in German", "de", "Missing company field: city", shown("de", MISSING)],
    ["empty, in English", "en", "", GENERIC],
    ["empty, in French", "fr", "", GENERIC_FR],
    ["empty, in German", "de", "", shown("de", GENERIC)],
    ["null", "fr", null, GENERIC_FR],
    ["unknown", "en", "Server unavailable (503)", GENERIC],
    ["unknown, in Arabic", "ar", "Server unavailable (503)", shown("ar", GENERIC)],
    ["inherited property name", "en", "constructor", GENERIC],
    ["fetch failure, in English", "en", "Failed to fetch", "Failed to fetch"],
    ["fetch failure, in French", "fr", "Failed to fetch", NETWORK_FR],
    ["Firefox fetch failure, in French", "fr", "NetworkError when attempting to fetch resource.", NETWORK_FR],
  ])("%s", (_, code, message, expected) => {
    expect(in_language(code, () => translate_error(message))).toBe(expected);
  });

  it("translates the generic and missing-field messages in every language", () => {
    for (const { code } of LANGUAGES) {
      expect(TABLES[code]?.[GENERIC], code).toBeTruthy();
      expect(TABLES[code]?.[MISSING], code).toBeTruthy();
    }
    expect(in_language("de", () => translate_error("?"))).toBe(TABLES.de![GENERIC]);
  });

  it("translates the fetch failures in every language but English", () => {
    for (const { code } of LANGUAGES.slice(1)) {
      for (const { english } of NETWORK_MESSAGES) {
        const text = in_language(code, () => translate_error(english));
        expect(text, `${code}: ${english}`).not.toBe(english);
      }
    }
  });

  const samples = (code: string): string[] => [
    ...Object.keys(TABLES.en!),
    ...Object.keys(TABLES[code]!),
    ...Object.values(TABLES.fr!),
    ...ERROR_TABLE.flatMap((row) => [row.english, row.french]),
    "",
    "Missing company field: email",
    "Server unavailable (502)",
  ];

  it.each(["en", "fr", "de", "ar"])("gives the same text applied twice as once (%s)", (code) => {
    set_current_language(code);
    for (const message of samples(code)) {
      const once = translate_error(message);
      expect(translate_error(once), JSON.stringify(message)).toBe(once);
    }
  });
});

describe("field_label", () => {
  it.each([
    ["en", "legal_name", "Legal company name"],
    ["fr", "legal_name", "Raison sociale"],
    ["fr", "phone", "Téléphone"],
    ["en", "contact_name", "Your full name"],
    ["de", "city", shown("de", "City")],
    ["en", "vat_rate", "vat_rate"],
    ["fr", "constructor", "constructor"],
  ])("%s: %s → %j", (code, key, expected) => {
    expect(in_language(code, () => field_label(key))).toBe(expected);
  });

  it("knows the twelve profile fields", () => {
    expect(FIELD_LABELS.map((f) => f.key)).toEqual([
      "legal_name", "trade_name", "address", "postal_code", "city", "country", "company_number", "tax_number",
      "legal_representative", "contact_name", "email", "phone",
    ]);
  });
});

describe("the error table", () => {
  it("has seven rows, rows 2 to 6 translated through the catalogue", () => {
    expect(ERROR_TABLE).toHaveLength(7);
    expect(CATALOGUED_ERROR_ROWS).toEqual(ERROR_TABLE.slice(1, 6));
  });
});
