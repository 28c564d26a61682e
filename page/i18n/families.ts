// The catalogue keys that do not come from the page's own text pairs, with their
// French (catalog_keys.json, shared with tools/catalog.mjs, which rebuilds the tables).
//   FIELD_LABELS       company profile key → English and French label
//   PAGE_MESSAGES, PLAN_FEATURES, DECLARATION_TEXTS, BACKEND_MESSAGES, AUTH_MESSAGES,
//   NETWORK_MESSAGES   English/French rows of each family
//   ERROR_TABLE        the seven company-lookup messages with built-in French
//   MISSING_FIELDS_MESSAGE, GENERIC_ERROR_MESSAGE, MISSING_FIELD_PREFIX
import keys from "./catalog_keys.json";

export interface TextRow {
  readonly english: string;
  readonly french: string;
}

export interface FieldLabel extends TextRow {
  readonly key: string;
}

const rows = (list: readonly { en: string; fr: string }[]): readonly TextRow[] =>
  Object.freeze(list.map(({ en, fr }) => Object.freeze({ english: en, french: fr })));

export const FIELD_LABELS: readonly FieldLabel[] = Object.freeze(
  keys.field_labels.map(({ key, en, fr }) => Object.freeze({ key, english: en, french: fr })),
);
export const PAGE_MESSAGES = rows(keys.messages);
export const PLAN_FEATURES = rows(keys.plan_features);
export const DECLARATION_TEXTS = rows(keys.declaration);
export const BACKEND_MESSAGES = rows(keys.backend_messages);
export const AUTH_MESSAGES = rows(keys.auth_messages);
export const NETWORK_MESSAGES = rows(keys.network_messages);
export const ERROR_TABLE = rows(keys.error_table);
// Rows of ERROR_TABLE that the 30 other languages translate through the catalogue.
export const CATALOGUED_ERROR_ROWS: readonly TextRow[] = Object.freeze(
  ERROR_TABLE.filter((_, i) => keys.error_table[i]?.catalogued === true),
);

export const MISSING_FIELD_PREFIX = "Missing company field: ";
export const MISSING_FIELDS_MESSAGE = "Complete the required company fields.";
export const GENERIC_ERROR_MESSAGE = "Unable to complete this operation. Please try again.";
