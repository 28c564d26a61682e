// @vitest-environment node
// The catalogue as shipped: in step with the page sources, and complete where it must be.
import { spawnSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  AUTH_MESSAGES, BACKEND_MESSAGES, CATALOGUED_ERROR_ROWS, DECLARATION_TEXTS, FIELD_LABELS, LANGUAGES,
  NETWORK_MESSAGES, PAGE_MESSAGES, PLAN_FEATURES,
} from "../../../page/i18n/index";
import { TABLES } from "../../../page/i18n/translations";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const TOOL_TIMEOUT_MS = 60_000;
const RTL_SCRIPT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/;

const en_keys = Object.keys(TABLES.en!);
const others = LANGUAGES.map((l) => l.code).filter((c) => c !== "en" && c !== "fr");
const families = [
  ["field labels", FIELD_LABELS], ["page messages", PAGE_MESSAGES], ["plan features", PLAN_FEATURES],
  ["declaration", DECLARATION_TEXTS], ["backend messages", BACKEND_MESSAGES], ["auth messages", AUTH_MESSAGES],
  ["network messages", NETWORK_MESSAGES],
] as const;

describe("the catalogue files", () => {
  it("are in sync with the page sources (catalog.mjs --check)", () => {
    const result = spawnSync(process.execPath, ["page/i18n/tools/catalog.mjs", "--check"], {
      cwd: ROOT, encoding: "utf8", timeout: TOOL_TIMEOUT_MS,
    });
    expect(result.stderr).toBe("");
    expect(result.status).toBe(0);
  });

  it("exist for exactly the languages of the table", () => {
    expect(Object.keys(TABLES)).toEqual(LANGUAGES.map((l) => l.code));
  });

  it("have the English keys in every table, the 30 others also the lookup messages", () => {
    expect(Object.keys(TABLES.fr!)).toEqual(en_keys);
    const lookup = CATALOGUED_ERROR_ROWS.map((row) => row.english).filter((k) => !en_keys.includes(k));
    expect(lookup).toHaveLength(5);
    for (const code of others) expect(Object.keys(TABLES[code]!), code).toEqual([...en_keys, ...lookup]);
  });

  it("map English to itself and give French for every key", () => {
    for (const [key, text] of Object.entries(TABLES.en!)) expect(text).toBe(key);
    for (const [key, text] of Object.entries(TABLES.fr!)) expect(text, key).not.toBe("");
  });

  it.each(families)("carry the %s with their French", (_, rows) => {
    for (const { english, french } of rows) expect(TABLES.fr![english], english).toBe(french);
  });

  it("keep the given French wording", () => {
    expect(TABLES.fr).toMatchObject({
      "Complete the required company fields.": "Complétez les champs obligatoires de votre entreprise.",
      "Unable to complete this operation. Please try again.": "Cette opération n’a pas pu aboutir. Réessayez.",
      "Invalid credit limit.": "Plafond invalide.",
      "Failed to fetch": "Connexion à Calvora impossible. Vérifiez votre connexion Internet.",
      "NetworkError when attempting to fetch resource.": "Connexion à Calvora impossible. Vérifiez votre connexion Internet.",
      "Legal company name": "Raison sociale",
      "President / legal representative": "Président / représentant légal",
    });
  });

  it("put the first fetch failure before the second, so the second owns their shared French", () => {
    expect(en_keys.indexOf("Failed to fetch")).toBeLessThan(en_keys.indexOf("NetworkError when attempting to fetch resource."));
  });

  it.skipIf(!en_keys.includes("Receipt uploaded") || !en_keys.includes("Proof received"))(
    "put \"Proof received\" before \"Receipt uploaded\"", () => {
      expect(en_keys.indexOf("Proof received")).toBeLessThan(en_keys.indexOf("Receipt uploaded"));
    });

  it("write the right-to-left languages in a right-to-left script", () => {
    for (const { code } of LANGUAGES.filter((l) => l.rtl)) {
      for (const [key, text] of Object.entries(TABLES[code]!)) {
        if (text !== "") expect(text, `${code}: ${key}`).toMatch(RTL_SCRIPT);
      }
    }
  });
});
