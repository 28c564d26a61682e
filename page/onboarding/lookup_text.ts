// The text typed for a company lookup, as the lookup reads it:
//   clean_lookup_text(text)     without white space, ".", "/" and "-"
//   lookup_text_complete(text)  long enough to be worth asking the registries
//   country_prefix(text)        the two letters a prefixed number starts with, or null
const LOOKUP_SEPARATORS = /[\s./-]/g;

/** Shorter numbers cannot name a company in any registry the service consults. */
export const LOOKUP_MIN_LENGTH = 5;

// Two letters and then at least five letters or digits: a country-prefixed VAT or business number.
const PREFIXED_NUMBER = /^([A-Z]{2})[A-Z0-9]{5,}$/;

export function clean_lookup_text(text: string): string {
  return text.replace(LOOKUP_SEPARATORS, "");
}

export function lookup_text_complete(text: string): boolean {
  return clean_lookup_text(text).length >= LOOKUP_MIN_LENGTH;
}

export function country_prefix(text: string): string | null {
  return PREFIXED_NUMBER.exec(clean_lookup_text(text.toUpperCase()))?.[1] ?? null;
}
