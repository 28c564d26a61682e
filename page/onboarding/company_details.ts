// The company details block shared by the sign-up form and the company form:
//   COMPANY_FIELDS                 the twelve fields in layout order, with their constraints
//   REGISTRY_FILLABLE_KEYS         the fields a company lookup fills (and empties)
//   company_details_html(profile)  the block's markup, prefilled and escaped
//   collect_company_details(form)  the profile record, trimmed, in the service's key order
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import type { CompanyProfile } from "../core/records";

export type ProfileKey = keyof CompanyProfile;

export const NAME_MAX_LENGTH = 160;
export const ADDRESS_MAX_LENGTH = 300;
export const POSTAL_CODE_MAX_LENGTH = 20;
export const CITY_MAX_LENGTH = 100;
export const COUNTRY_CODE_LENGTH = 2;
export const NUMBER_MAX_LENGTH = 30;
export const EMAIL_MAX_LENGTH = 160;
export const PHONE_MAX_LENGTH = 40;

export const COUNTRY_PLACEHOLDER = "PL / FR";
export const TAX_NUMBER_PLACEHOLDER = "PL7390518264";

export interface CompanyField {
  readonly key: ProfileKey;
  readonly label: () => string;
  readonly type: "text" | "email" | "tel";
  readonly required: boolean;
  readonly max_length: number;
  readonly min_length?: number;
  readonly placeholder?: string;
  readonly autocomplete?: string;
  /** Spans both columns of the grid. */
  readonly wide?: boolean;
}

export const COMPANY_FIELDS: readonly CompanyField[] = [
  { key: "legal_name", label: () => localize("Raison sociale", "Legal company name"), type: "text", required: true, max_length: NAME_MAX_LENGTH },
  { key: "trade_name", label: () => localize("Nom commercial (facultatif)", "Trading name (optional)"), type: "text", required: false, max_length: NAME_MAX_LENGTH },
  { key: "address", label: () => localize("Adresse", "Street address"), type: "text", required: true, max_length: ADDRESS_MAX_LENGTH, wide: true },
  { key: "postal_code", label: () => localize("Code postal", "Postal code"), type: "text", required: true, max_length: POSTAL_CODE_MAX_LENGTH },
  { key: "city", label: () => localize("Ville", "City"), type: "text", required: true, max_length: CITY_MAX_LENGTH },
  {
    key: "country", label: () => localize("Pays · code ISO", "Country · ISO code"), type: "text", required: true,
    max_length: COUNTRY_CODE_LENGTH, min_length: COUNTRY_CODE_LENGTH, placeholder: COUNTRY_PLACEHOLDER,
  },
  { key: "company_number", label: () => localize("Identifiant entreprise", "Business number"), type: "text", required: true, max_length: NUMBER_MAX_LENGTH },
  {
    key: "tax_number", label: () => localize("Numéro de TVA (facultatif)", "VAT number (optional)"), type: "text", required: false,
    max_length: NUMBER_MAX_LENGTH, placeholder: TAX_NUMBER_PLACEHOLDER,
  },
  { key: "legal_representative", label: () => localize("Président / représentant légal", "President / legal representative"), type: "text", required: false, max_length: NAME_MAX_LENGTH },
  {
    key: "contact_name", label: () => localize("Votre nom et prénom (facultatif)", "Your full name (optional)"), type: "text", required: false,
    max_length: NAME_MAX_LENGTH, autocomplete: "name",
  },
  { key: "email", label: () => localize("E-mail de facturation", "Billing email"), type: "email", required: true, max_length: EMAIL_MAX_LENGTH, autocomplete: "email" },
  { key: "phone", label: () => localize("Téléphone (facultatif)", "Phone number (optional)"), type: "tel", required: false, max_length: PHONE_MAX_LENGTH },
];

/** The key order of the profile record the service receives. */
export const PROFILE_KEY_ORDER: readonly ProfileKey[] = [
  "legal_name", "trade_name", "address", "postal_code", "city", "country", "company_number", "tax_number",
  "legal_representative", "email", "phone", "contact_name",
];

/** What a registry can say about a company; contact name, billing e-mail and phone are the applicant's own. */
export const REGISTRY_FILLABLE_KEYS: readonly ProfileKey[] = [
  "legal_name", "trade_name", "address", "postal_code", "city", "country", "company_number", "tax_number",
  "legal_representative",
];

const COMPANY_KEYS: ReadonlySet<string> = new Set(PROFILE_KEY_ORDER);

export function is_company_key(key: string): key is ProfileKey {
  return COMPANY_KEYS.has(key);
}

function field_html(field: CompanyField, value: unknown): string {
  const attributes = [
    `name="${field.key}"`,
    `type="${field.type}"`,
    field.required ? "required" : "",
    `maxlength="${field.max_length}"`,
    field.min_length === undefined ? "" : `minlength="${field.min_length}"`,
    field.placeholder === undefined ? "" : `placeholder="${escape_html(field.placeholder)}"`,
    field.autocomplete === undefined ? "" : `autocomplete="${field.autocomplete}"`,
    `value="${escape_html(value)}"`,
  ].filter((part) => part !== "");
  return `<label class="field${field.wide ? " span2" : ""}"><span>${escape_html(field.label())}</span>` +
    `<input ${attributes.join(" ")}></label>`;
}

export function company_details_html(profile?: Partial<Record<ProfileKey, unknown>> | null): string {
  return `<div class="company-details grid2">` +
    COMPANY_FIELDS.map((field) => field_html(field, profile?.[field.key] ?? "")).join("") +
    `</div>`;
}

/** The block's input for a key, found by name without building a selector from data. */
export function company_input(root: ParentNode, key: string): HTMLInputElement | null {
  return Array.from(root.querySelectorAll<HTMLInputElement>(".company-details input"))
    .find((input) => input.name === key) ?? null;
}

export function collect_company_details(root: ParentNode): CompanyProfile {
  const profile = {} as CompanyProfile;
  for (const key of PROFILE_KEY_ORDER) profile[key] = company_input(root, key)?.value.trim() ?? "";
  return profile;
}
