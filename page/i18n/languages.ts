// The language table and the page's current language.
//   LANGUAGES, LANGUAGE_STORAGE_KEY, DEFAULT_LANGUAGE
//   is_language(code), locale_of(code), is_rtl(code)
//   current_language(), set_current_language(code)
//   choose_language(stored, preferred)  pure choice at load
//   detect_language()                   the same, fed from storage and the platform
//   apply_language(code)                store, make current, set <html lang dir>
import table from "./languages.json";

export interface Language {
  readonly code: string;
  readonly label: string;
  readonly locale: string;
  readonly rtl: boolean;
}

export const LANGUAGES: readonly Language[] = Object.freeze(table.map((row) => Object.freeze({ ...row })));
export const LANGUAGE_STORAGE_KEY = "cv-reseller-language";
export const DEFAULT_LANGUAGE = "en";
const DEFAULT_LOCALE = "en-GB";

const BY_CODE: ReadonlyMap<string, Language> = new Map(LANGUAGES.map((row) => [row.code, row]));

// Browsers report Norwegian as the macro-language "no"; the table carries Bokmål.
const PLATFORM_ALIASES: Readonly<Record<string, string>> = { no: "nb" };

export const is_language = (code: unknown): code is string => typeof code === "string" && BY_CODE.has(code);

export const locale_of = (code: string): string => BY_CODE.get(code)?.locale ?? DEFAULT_LOCALE;

export const is_rtl = (code: string): boolean => BY_CODE.get(code)?.rtl ?? false;

let current: string = DEFAULT_LANGUAGE;

export const current_language = (): string => current;

function known(code: string): string {
  if (!is_language(code)) throw new RangeError(`Unknown language code "${code}"`);
  return code;
}

export function set_current_language(code: string): void {
  current = known(code);
}

export function choose_language(stored: string | null, preferred: readonly string[]): string {
  if (is_language(stored)) return stored;
  for (const tag of preferred) {
    const base = String(tag).toLowerCase().split("-")[0] ?? "";
    const code = PLATFORM_ALIASES[base] ?? base;
    if (is_language(code)) return code;
  }
  return DEFAULT_LANGUAGE;
}

// Storage can be switched off or full; the language then simply is not remembered.
function stored_language(): string | null {
  try {
    return globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function platform_languages(): readonly string[] {
  const nav = globalThis.navigator;
  if (!nav) return [];
  if (Array.isArray(nav.languages) && nav.languages.length > 0) return nav.languages;
  return typeof nav.language === "string" && nav.language !== "" ? [nav.language] : [];
}

export const detect_language = (): string => choose_language(stored_language(), platform_languages());

export function apply_language(code: string): void {
  set_current_language(code);
  try {
    globalThis.localStorage?.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // The page still changes language; only the next start forgets it.
  }
  const root = globalThis.document?.documentElement;
  if (root) {
    root.setAttribute("lang", code);
    root.setAttribute("dir", is_rtl(code) ? "rtl" : "ltr");
  }
}
