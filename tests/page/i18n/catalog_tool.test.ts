// @vitest-environment node
// tools/catalog.mjs on scratch page trees: what it finds, writes, keeps and refuses.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { run } from "../../../page/i18n/tools/catalog.mjs";
import { scan_pairs } from "../../../page/i18n/tools/pairs.mjs";

interface Scan {
  pairs: { french: string; english: string; line: number }[];
  problems: string[];
}
const scan = (source: string): Scan => scan_pairs(source, "x.ts");
const pair_texts = (source: string) => scan(source).pairs.map((p) => [p.french, p.english]);

describe("scan_pairs", () => {
  it.each<[string, string, string[][]]>([
    ["double quotes", `localize("Oui", "Yes")`, [["Oui", "Yes"]]],
    ["single quotes and escapes", `localize('L\\'été', 'It\\'s "summer"')`, [["L'été", `It's "summer"`]]],
    ["backticks without substitution", "localize(`Ventes`, `Sales`)", [["Ventes", "Sales"]]],
    ["a call spread over lines", `localize(\n  "Hors connexion",\n  "Offline",\n)`, [["Hors connexion", "Offline"]]],
    ["a call inside a template substitution",
      "const h = `<b>${localize(\"Oui\", \"Yes\")}</b>${ {a: 1}.a }${localize('Non', 'No')}`;",
      [["Oui", "Yes"], ["Non", "No"]]],
    ["a member call", `i18n.localize("Oui", "Yes")`, [["Oui", "Yes"]]],
    ["calls in comments", `// localize("a", "b")\n/* localize("c", "d") */`, []],
    ["a call inside a string", `const s = 'localize("a", "b")';`, []],
    ["a call inside a regular expression", `const r = /localize\\("a", "b"\\)/g; const q = 4 / 2 / 1;`, []],
    ["the declaration and the import", `import { localize } from "./i18n";\nfunction localize(french: string, english: string) {}`, []],
    ["a dollar brace inside a plain string", `localize("Prix \${x}", "Price \${x}")`, [["Prix ${x}", "Price ${x}"]]],
  ])("reads %s", (_, source, expected) => {
    expect(scan(source).problems).toEqual([]);
    expect(pair_texts(source)).toEqual(expected);
  });

  it.each([
    ["a variable", `localize(french, "Yes")`],
    ["a template with a substitution", "localize(`Bonjour ${name}`, `Hello ${name}`)"],
    ["a concatenation", `localize("Bon" + "jour", "Hello")`],
    ["one argument", `localize("Oui")`],
    ["an empty English text", `localize("Oui", "")`],
  ])("reports %s with its line", (_, source) => {
    const found = scan(`\n\n${source};`);
    expect(found.pairs).toEqual([]);
    expect(found.problems).toHaveLength(1);
    expect(found.problems[0]).toMatch(/^x\.ts:3: /);
  });

  it("gives the line where each call starts", () => {
    expect(scan(`\nlocalize("A", "B");\n\n  localize(\n"C", "D");`).pairs.map((p) => p.line)).toEqual([2, 4]);
  });
});

const LANGUAGES = [
  { code: "en", label: "English", locale: "en-GB", rtl: false },
  { code: "fr", label: "Français", locale: "fr-FR", rtl: false },
  { code: "de", label: "Deutsch", locale: "de-DE", rtl: false },
];
const FAMILIES = {
  field_labels: [{ key: "city", en: "City", fr: "Ville" }],
  messages: [{ en: "Unable to complete this operation. Please try again.", fr: "Cette opération n’a pas pu aboutir. Réessayez." }],
  plan_features: [], declaration: [], backend_messages: [], auth_messages: [],
  network_messages: [{ en: "Failed to fetch", fr: "Connexion impossible." }],
  error_table: [
    { en: "Enter a valid two-letter country code.", fr: "Saisissez un code pays valide à deux lettres.", catalogued: false },
    { en: "No matching LEI record was found for this country.", fr: "Aucun LEI ne correspond à ce pays.", catalogued: true },
  ],
};

let page: string;
const write = (path: string, text: string) => writeFileSync(join(page, path), text);
const read_table = (code: string) => readFileSync(join(page, "i18n", "catalog", `${code}.json`), "utf8");
const table = (code: string): [string, string][] => Object.entries(JSON.parse(read_table(code)));

function tool(...args: string[]) {
  const out: string[] = [];
  const err: string[] = [];
  const status = run(["--page", page, ...args], (l: string) => out.push(l), (l: string) => err.push(l));
  return { status, out: out.join("\n"), err: err.join("\n") };
}

beforeEach(() => {
  page = mkdtempSync(join(tmpdir(), "cv-catalog-"));
  mkdirSync(join(page, "i18n"));
  mkdirSync(join(page, "screens"));
  write("i18n/languages.json", JSON.stringify(LANGUAGES));
  write("i18n/catalog_keys.json", JSON.stringify(FAMILIES));
  write("screens/b.ts", `localize("Reçu", "Receipt uploaded");\nlocalize("Vue d’ensemble", "Overview");`);
  write("a.ts", `export const t = () => localize("Justificatif reçu", "Proof received");`);
});

afterEach(() => rmSync(page, { recursive: true, force: true }));

// Gives every key of a table a translation ("DE:" and the English, placeholders kept).
function translate_all(code: string, change: (key: string, value: string) => string = (_, v) => v) {
  const entries = table(code).map(([key]) => [key, change(key, `DE: ${key}`)]);
  write(`i18n/catalog/${code}.json`, `${JSON.stringify(Object.fromEntries(entries), null, 2)}\n`);
}

describe("catalog.mjs", () => {
  it("writes every table: pairs in path order, then the families, lookup rows for the others", () => {
    const first = tool();
    expect(first.status).toBe(0);
    expect(first.out).toContain("6 keys, 3 text pairs in 2 page files");
    const keys = ["Proof received", "Receipt uploaded", "Overview", "City",
      "Unable to complete this operation. Please try again.", "Failed to fetch"];
    expect(table("en")).toEqual(keys.map((k) => [k, k]));
    expect(table("fr").map(([, v]) => v)).toEqual([
      "Justificatif reçu", "Reçu", "Vue d’ensemble", "Ville", "Cette opération n’a pas pu aboutir. Réessayez.",
      "Connexion impossible.",
    ]);
    expect(table("de")).toEqual([...keys, "No matching LEI record was found for this country."].map((k) => [k, ""]));
    expect(first.out).toMatch(/de\s+Deutsch\s+0 \/ 7\s+0%/);
  });

  it("keeps translations, drops keys no longer used and adds new ones in place", () => {
    tool();
    write("i18n/catalog/de.json", read_table("de").replace('"Overview": ""', '"Overview": "Übersicht"')
      .replace('"Proof received": ""', '"Proof received": "Nachweis erhalten"'));
    write("screens/b.ts", `localize("Vue d’ensemble", "Overview");\nlocalize("Ventes", "Sales");`);
    const second = tool();
    expect(second.status).toBe(0);
    expect(table("de").slice(0, 3)).toEqual([["Proof received", "Nachweis erhalten"], ["Overview", "Übersicht"], ["Sales", ""]]);
    expect(table("en").map(([k]) => k)).not.toContain("Receipt uploaded");
    expect(second.out).toMatch(/de\s+Deutsch\s+2 \/ 7/);
  });

  it("leaves the files alone when they are already in sync, and --check agrees", () => {
    tool();
    translate_all("de");
    const before = read_table("de");
    expect(tool().out).toContain("0 table(s) updated");
    expect(read_table("de")).toBe(before);
    expect(tool("--check")).toMatchObject({ status: 0, err: "" });
  });

  it("--check reports a stale table and writes nothing", () => {
    tool();
    write("a.ts", `localize("Justificatif reçu", "Proof received");\nlocalize("Nouveau", "New");`);
    const before = read_table("fr");
    const check = tool("--check");
    expect(check.status).toBe(1);
    expect(check.err).toContain("catalog/fr.json is out of sync");
    expect(check.err).toContain(`1 missing keys:\n      "New"`);
    expect(read_table("fr")).toBe(before);
  });

  it("--check reports a hand-edited French text and a missing file", () => {
    tool();
    write("i18n/catalog/fr.json", read_table("fr").replace('"Ville"', '"Cité"'));
    rmSync(join(page, "i18n", "catalog", "de.json"));
    const check = tool("--check");
    expect(check.status).toBe(1);
    expect(check.err).toContain(`"City": "Cité" should be "Ville"`);
    expect(check.err).toContain("catalog/de.json is out of sync\n  the file is missing");
  });

  it("refuses two French texts for one English text and writes nothing", () => {
    write("screens/c.ts", `localize("Aperçu", "Overview");`);
    const result = tool();
    expect(result.status).toBe(1);
    expect(result.err).toContain(`"Overview" has two French texts: "Vue d’ensemble" (screens/b.ts:2) and "Aperçu" (screens/c.ts:1)`);
    expect(result.err).toContain("nothing written");
    expect(() => read_table("en")).toThrow();
    expect(tool("--check").status).toBe(1);
  });

  it("refuses a pair that contradicts a family", () => {
    write("a.ts", `localize("Cité", "City");`);
    expect(tool().err).toContain(`"City" has two French texts: "Cité" (a.ts:1) and "Ville" (catalog_keys.json field_labels)`);
  });

  it("refuses an unreadable table without touching the others", () => {
    tool();
    write("a.ts", `localize("Nouveau", "New");`);
    write("i18n/catalog/de.json", `{"Overview": "Übersicht",`);
    const en_before = read_table("en");
    const result = tool();
    expect(result.status).toBe(1);
    expect(result.err).toContain("catalog/de.json: not valid JSON");
    expect(read_table("en")).toBe(en_before);
    expect(read_table("de")).toBe(`{"Overview": "Übersicht",`);
  });

  it("refuses a table whose value is not a text", () => {
    tool();
    write("i18n/catalog/de.json", `{"Overview": 3}`);
    expect(tool().err).toContain(`catalog/de.json: the value of "Overview" is not a text`);
  });

  it("refuses a localize() call without literal texts", () => {
    write("a.ts", `localize(french, "Proof received");`);
    const result = tool();
    expect(result.status).toBe(1);
    expect(result.err).toContain("a.ts:1: localize() takes two literal texts");
  });

  it("keeps a key that looks like a number in its place", () => {
    write("a.ts", `localize("Justificatif reçu", "Proof received");\nlocalize("10", "10");`);
    tool();
    expect(read_table("en").split("\n").slice(1, 3)).toEqual([`  "Proof received": "Proof received",`, `  "10": "10",`]);
  });
});

describe("catalog.mjs --check coverage", () => {
  beforeEach(() => {
    write("screens/c.ts", `localize("Ventes : {n}", "Sales: {n}");\nlocalize("Compte {email}", "Account {email}");`);
    write("i18n/untranslated_allowed.json", JSON.stringify({ names: ["Calvora"], languages: { de: ["Overview"] } }));
    tool();
  });

  it("passes a complete table, with names and listed keys left in English", () => {
    translate_all("de", (key, value) => (key === "Overview" ? key : value));
    expect(tool("--check")).toMatchObject({ status: 0, err: "" });
  });

  it("fails on one placeholder broken in a copy of a complete table, naming the key", () => {
    translate_all("de");
    expect(tool("--check").status).toBe(0);
    translate_all("de", (key, value) => (key === "Sales: {n}" ? "Verkäufe: {m}" : value));
    const check = tool("--check");
    expect(check.status).toBe(1);
    expect(check.err).toContain("catalog: 1 table(s) incomplete");
    expect(check.err).toContain(`de  Deutsch: 1 placeholders differ\n    placeholders differ: "Sales: {n}": {m}, expected {n}`);
  });

  it.each<[string, (key: string, value: string) => string, string]>([
    ["an empty value", (k, v) => (k === "City" ? "" : v), `1 empty\n    empty: "City"`],
    ["a value left in English", (k, v) => (k === "City" ? k : v), `1 same as English\n    same as English: "City"`],
    ["a dropped placeholder", (k, v) => (k === "Account {email}" ? "Konto" : v), `"Account {email}": none, expected {email}`],
    ["an added placeholder", (k, v) => (k === "City" ? "Stadt {n}" : v), `"City": {n}, expected none`],
    ["an unclosed brace", (k, v) => (k === "Sales: {n}" ? "Verkäufe: {n" : v), `"Sales: {n}": an unclosed "{"`],
    ["a plural without other", (k, v) => (k === "Sales: {n}" ? "{n, plural, one {# Verkauf}}" : v), `has no "other"`],
    ["a plural form German lacks", (k, v) => (k === "Sales: {n}" ? "{n, plural, one {# Verkauf} few {# V} other {# Verkäufe}}" : v),
      `plural forms: "Sales: {n}": few (the locale has one, other)`],
  ])("fails on %s", (_, change, expected) => {
    translate_all("de", change);
    const check = tool("--check");
    expect(check.status).toBe(1);
    expect(check.err).toContain(expected);
  });

  it("accepts the locale's plural forms and exact values", () => {
    translate_all("de", (k, v) => (k === "Sales: {n}" ? "{n, plural, =0 {Keine Verkäufe} one {# Verkauf} other {# Verkäufe}}" : v));
    expect(tool("--check")).toMatchObject({ status: 0, err: "" });
  });

  it("shows a new text of the page as missing from every table at once", () => {
    translate_all("de");
    write("screens/d.ts", `localize("Nouveau texte", "A new text");`);
    const check = tool("--check");
    expect(check.status).toBe(1);
    for (const code of ["en", "fr", "de"]) expect(check.err).toContain(`catalog/${code}.json is out of sync\n  1 missing keys:\n      "A new text"`);
    expect(check.err).toContain(`de  Deutsch: 1 missing\n    missing: "A new text"`);
    tool();
    expect(tool("--check").err).toContain(`de  Deutsch: 1 empty\n    empty: "A new text"`);
  });

  it("counts a missing key and lists only the first few of many", () => {
    translate_all("de");
    const kept = Object.fromEntries(table("de").filter(([k]) => k !== "City"));
    write("i18n/catalog/de.json", JSON.stringify(kept));
    expect(tool("--check").err).toContain(`1 missing\n    missing: "City"`);
    tool();
    const check = tool("--check");
    expect(check.err).toMatch(/de {2}Deutsch: 1 empty\n/);
    write("i18n/catalog/de.json", read_table("de").replace(/: "DE: [^"]*"/g, ': ""'));
    expect(tool("--check").err).toMatch(/de {2}Deutsch: 9 empty\n {4}empty: "Proof received", "Receipt uploaded", "Overview", … and 6 more/);
  });
});
