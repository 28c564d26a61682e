import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  apply_language, choose_language, current_language, detect_language, is_rtl, LANGUAGE_STORAGE_KEY, LANGUAGES,
  locale_of, set_current_language,
} from "../../../page/i18n/index";

beforeEach(() => {
  localStorage.clear();
  set_current_language("en");
  document.documentElement.setAttribute("lang", "en");
  document.documentElement.setAttribute("dir", "ltr");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the language table", () => {
  it("has 32 rows with distinct codes, English first and French second", () => {
    expect(LANGUAGES).toHaveLength(32);
    expect(new Set(LANGUAGES.map((l) => l.code)).size).toBe(32);
    expect(LANGUAGES.slice(0, 2).map((l) => l.code)).toEqual(["en", "fr"]);
  });

  it("marks exactly ar, he and fa as right-to-left", () => {
    expect(LANGUAGES.filter((l) => l.rtl).map((l) => l.code)).toEqual(["ar", "he", "fa"]);
  });

  it.each([
    ["en", "en-GB"],
    ["pt", "pt-PT"],
    ["nb", "nb-NO"],
    ["ar", "ar"],
    ["xx", "en-GB"],
    ["", "en-GB"],
  ])("locale_of(%j) is %j", (code, locale) => {
    expect(locale_of(code)).toBe(locale);
  });

  it("is not changed by a caller", () => {
    expect(() => {
      (LANGUAGES as { code: string }[])[0]!.code = "xx";
    }).toThrow();
    expect(() => (LANGUAGES as unknown[]).push({})).toThrow();
  });
});

describe("choose_language", () => {
  it.each<[string, string | null, string[], string]>([
    ["a stored code of the table", "de", ["fr-FR"], "de"],
    ["a stored code that is not in the table", "xx", ["it-IT", "en"], "it"],
    ["an empty stored value", "", ["ja"], "ja"],
    ["Norwegian as no-NO", null, ["no-NO"], "nb"],
    ["Norwegian as plain no", null, ["no"], "nb"],
    ["Brazilian Portuguese", null, ["pt-BR"], "pt"],
    ["Traditional Chinese", null, ["zh-TW"], "zh"],
    ["an unsupported first choice", null, ["gsw", "de-CH"], "de"],
    ["upper-case tags", null, ["FR-CA"], "fr"],
    ["nothing known", null, ["gsw", "xx-YY"], "en"],
    ["no preference at all", null, [], "en"],
  ])("%s", (_, stored, preferred, expected) => {
    expect(choose_language(stored, preferred)).toBe(expected);
  });
});

describe("detect_language", () => {
  it("prefers the stored code", () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, "sv");
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["de-DE"]);
    expect(detect_language()).toBe("sv");
  });

  it("ignores a stored code outside the table and reads the platform list", () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, "xx");
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["gsw", "de-CH"]);
    expect(detect_language()).toBe("de");
  });

  it("uses the single preferred language when the platform has no list", () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue([]);
    vi.spyOn(navigator, "language", "get").mockReturnValue("pl-PL");
    expect(detect_language()).toBe("pl");
  });

  it("falls back to the platform when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["hr-HR"]);
    expect(detect_language()).toBe("hr");
  });
});

describe("apply_language", () => {
  it.each([
    ["de", "ltr"],
    ["ar", "rtl"],
    ["he", "rtl"],
    ["fa", "rtl"],
    ["en", "ltr"],
  ])("%s: stored, current, lang and dir %s", (code, dir) => {
    apply_language(code);
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe(code);
    expect(current_language()).toBe(code);
    expect(document.documentElement.getAttribute("lang")).toBe(code);
    expect(document.documentElement.getAttribute("dir")).toBe(dir);
    expect(is_rtl(code)).toBe(dir === "rtl");
  });

  it("puts a right-to-left page back to left-to-right", () => {
    apply_language("he");
    apply_language("fr");
    expect(document.documentElement.getAttribute("dir")).toBe("ltr");
  });

  it("still applies the language when storage refuses to write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    apply_language("fa");
    expect(current_language()).toBe("fa");
    expect(document.documentElement.getAttribute("dir")).toBe("rtl");
  });

  it("refuses a code outside the table and changes nothing", () => {
    apply_language("it");
    expect(() => apply_language("xx")).toThrow(RangeError);
    expect(() => set_current_language("EN")).toThrow(/Unknown language code "EN"/);
    expect(current_language()).toBe("it");
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("it");
    expect(document.documentElement.getAttribute("lang")).toBe("it");
  });
});
