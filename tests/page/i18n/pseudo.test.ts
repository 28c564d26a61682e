// A pseudo-locale in place of the Arabic table: every catalogued text comes out accented,
// bracketed and fenced by right-to-left marks, so a text that bypasses the catalogue
// stands out as plain English, and right-to-left display can be checked without
// reading Arabic.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  apply_language, field_label, language_control, localize, set_current_language, translate_error, translate_text,
} from "../../../page/i18n/index";

const { pseudo, is_pseudo } = vi.hoisted(() => {
  const ACCENTED: Record<string, string> = { a: "à", e: "é", i: "ï", o: "ö", u: "ü", c: "ç", n: "ñ", s: "š", y: "ý" };
  const RLM = "\u200f";
  return {
    pseudo: (english: string) => `${RLM}[${english.replace(/[aeiouncsy]/g, (ch) => ACCENTED[ch] ?? ch)}]${RLM}`,
    is_pseudo: (text: string) => text.startsWith(`${RLM}[`) && text.endsWith(`]${RLM}`),
  };
});

vi.mock("../../../page/i18n/catalog/ar.json", async (original) => {
  const real = (await original()) as { default: Record<string, string> };
  return { default: Object.fromEntries(Object.keys(real.default).map((key) => [key, pseudo(key)])) };
});

afterEach(() => set_current_language("en"));

describe("the pseudo-locale", () => {
  it("exposes exactly the texts that do not go through the catalogue", () => {
    apply_language("ar");
    const rendered = {
      pair: localize("Langue", "Language"),
      field: field_label("city"),
      fetch_error: translate_error("Failed to fetch"),
      missing_field: translate_error("Missing company field: city"),
      unknown_error: translate_error("Something odd (418)"),
      feature: translate_text("Priority support"),
      uncatalogued_pair: localize("Texte jamais synchronisé", "Text never synced"),
      built_text: translate_text("3 sales this month"),
    };
    const untranslated = Object.entries(rendered).filter(([, text]) => !is_pseudo(text)).map(([name]) => name);
    expect(untranslated).toEqual(["uncatalogued_pair", "built_text"]);
    expect(rendered.field).toBe(pseudo("City"));
  });

  it("draws right-to-left with the marks intact and the language names unchanged", () => {
    apply_language("ar");
    expect(document.documentElement.dir).toBe("rtl");
    document.body.innerHTML = language_control();
    const select = document.querySelector("select")!;
    expect(select.getAttribute("aria-label")).toBe(pseudo("Language"));
    expect(select.options[8]!.textContent).toBe("العربية");
    expect([...select.options].every((o) => !is_pseudo(o.textContent ?? ""))).toBe(true);
  });

  it("applies its translations again without change", () => {
    apply_language("ar");
    const once = translate_error("Failed to fetch");
    expect(translate_error(once)).toBe(once);
  });
});
