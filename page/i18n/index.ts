// Localization of the page: the language table and the current language, text
// resolution, locale formats and the language selector.
export {
  apply_language, choose_language, current_language, DEFAULT_LANGUAGE, detect_language, is_language, is_rtl,
  LANGUAGE_STORAGE_KEY, LANGUAGES, locale_of, set_current_language,
} from "./languages";
export type { Language } from "./languages";
export { field_label, localize, translate_error, translate_text } from "./resolve";
export { format_date, format_date_time, format_long_date, format_money } from "./format";
export { language_control } from "./control";
export { fill, format_count, keep_ltr } from "./fill";
export {
  AUTH_MESSAGES, BACKEND_MESSAGES, CATALOGUED_ERROR_ROWS, DECLARATION_TEXTS, ERROR_TABLE, FIELD_LABELS,
  GENERIC_ERROR_MESSAGE, MISSING_FIELD_PREFIX, MISSING_FIELDS_MESSAGE, NETWORK_MESSAGES, PAGE_MESSAGES,
  PLAN_FEATURES,
} from "./families";
export type { FieldLabel, TextRow } from "./families";
