// Resolution of texts for the current language.
//   localize(french, english)  a text pair written in the page
//   translate_text(text)       a text built or received at run time
//   translate_error(message)   an error or backend message, ready for display
//   field_label(key)           the label of a company profile field
import { english_key_of_french, is_english_key, is_text_of, translation_in } from "./translations";
import {
  ERROR_TABLE, FIELD_LABELS, GENERIC_ERROR_MESSAGE, MISSING_FIELDS_MESSAGE, MISSING_FIELD_PREFIX,
} from "./families";
import { current_language } from "./languages";

const as_text = (value: unknown): string => (value === null || value === undefined ? "" : String(value));

// The catalogue's text for an English key in the current language, else the key itself.
const catalogue_text = (english: string): string => translation_in(current_language(), english) ?? english;

export function localize(french: string, english: string): string {
  const code = current_language();
  if (code === "en") return english;
  if (code === "fr" && french !== "") return french;
  return translation_in(code, english) ?? english;
}

export function translate_text(text: unknown): string {
  const t = as_text(text);
  const key = english_key_of_french(t) ?? t;
  return translation_in(current_language(), key) ?? t;
}

const ERROR_FRENCH: ReadonlySet<string> = new Set(ERROR_TABLE.map((row) => row.french));
const ERROR_BY_ENGLISH: ReadonlyMap<string, string> = new Map(ERROR_TABLE.map((row) => [row.english, row.french]));

export function translate_error(message: unknown): string {
  const t = as_text(message);
  const code = current_language();
  // A French lookup message may come back from the service already worded; it stays.
  if (ERROR_FRENCH.has(t)) return t;
  const error_french = ERROR_BY_ENGLISH.get(t);
  if (error_french !== undefined) {
    if (code === "en") return t;
    if (code === "fr") return error_french;
    return translation_in(code, t) ?? t;
  }
  if (is_english_key(t) || english_key_of_french(t) !== undefined || is_text_of(code, t)) return translate_text(t);
  if (t.startsWith(MISSING_FIELD_PREFIX)) return catalogue_text(MISSING_FIELDS_MESSAGE);
  return catalogue_text(GENERIC_ERROR_MESSAGE);
}

const LABEL_BY_KEY: ReadonlyMap<string, string> = new Map(FIELD_LABELS.map((row) => [row.key, row.english]));

export function field_label(key: string): string {
  const english = LABEL_BY_KEY.get(key);
  return english === undefined ? key : catalogue_text(english);
}
