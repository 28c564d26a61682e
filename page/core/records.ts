// Records exchanged with the reseller service, and the labels shared by the frame, the lists
// and the dialogs: status_label and status_badge, tax_mode_label, sale_kind_label,
// cap_basis_label and plan_display_name.
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";

export interface CompanyProfile {
  legal_name: string;
  trade_name: string;
  address: string;
  postal_code: string;
  city: string;
  country: string;
  company_number: string;
  tax_number: string;
  legal_representative: string;
  email: string;
  phone: string;
  contact_name: string;
}

export interface Member {
  user_id: string;
  role: string;
  status: string;
  profile?: Partial<CompanyProfile> | null;
  discount_bps?: number;
  commission_bps?: number;
}

export interface RegistryRecord {
  source?: string;
  legal_name?: string;
  address?: string;
  postal_code?: string;
  city?: string;
  tax_number?: string;
}

export interface Partner extends Member {
  tax_mode?: string | null;
  registry?: RegistryRecord | null;
  open_cents?: number | null;
  credit_limit_cents?: number | null;
  updated_at?: string;
}

export interface PlanRecord {
  name: string;
  price: number;
  features: string[];
}
export type Catalog = Record<string, PlanRecord>;
export type Prices = Record<string, unknown>;

export interface Declaration {
  [language: string]: unknown;
  en?: string;
  sources?: unknown[];
  version?: string | number;
}

export interface ProductAccount {
  status?: string | null;
  expires_at?: string | null;
  plan?: string | null;
  daily_files?: number | null;
}

export interface PricingRecord {
  total_cents: number;
  public_cents: number;
  public_excl_vat_cents?: number | null;
  net_cents: number;
  vat_cents: number;
  volume_bonus_bps: number;
  volume_cents: number;
  tax_mode: string;
  cap_basis: string;
}

export interface SaleRecord {
  id: string;
  first_name?: string;
  last_name?: string;
  email?: string;
  plan?: string;
  kind?: string;
  status?: string;
  payment_status?: string;
  invoice_no?: string | null;
  pricing?: PricingRecord;
  accepted_at?: string;
  activated_at?: string | null;
  company_snapshot?: { legal_name?: string };
  license_payload?: { expiresAt?: string };
  credential_until?: string | null;
  transfer?: { date?: string; reference?: string | null };
  declaration?: { text?: string };
  proof_id?: string;
  last_error?: string | null;
  reseller_id?: string;
}

export interface SalesSummary {
  sales?: number;
  public_cents?: number;
  net_cents?: number;
  margin_cents?: number | null;
  calvora_cents?: number;
  unreconciled?: number;
}

export interface QuoteRecord {
  pricing: PricingRecord;
  credit?: { open_cents: number; limit_cents: number } | null;
  previous?: string | null;
  expires_at?: string | null;
}

export interface ProofRecord {
  id: string;
}

export interface NotificationRecord {
  kind: string;
  payload?: { company?: string; email?: string; invoice?: string; plan?: string } | null;
  created_at: string;
}

export interface CompanyLookupResult {
  [field: string]: unknown;
  source?: string;
  country?: string;
}

export interface RegistrationRequest {
  profile: CompanyProfile;
  authorized: boolean;
  lookup_number: string;
  lookup_country: string;
  language: string;
}

/** Member status, sale status and payment status share one label table. */
export function status_label(value: unknown): string {
  switch (value) {
    case "active":
      return localize("Actif", "Active");
    case "pending":
      return localize("En validation", "Under review");
    case "suspended":
      return localize("Suspendu", "Suspended");
    case "processing":
      return localize("À terminer", "In progress");
    case "proof_received":
      return localize("Justificatif reçu", "Proof received");
    case "received":
      return localize("Virement reçu", "Payment received");
    case "disputed":
      return localize("À régulariser", "Payment disputed");
    default:
      return value === null || value === undefined ? "" : String(value);
  }
}

/** Values that wait on someone share the amber look. */
const AMBER_VALUES: ReadonlySet<string> = new Set(["proof_received", "processing"]);

export function status_badge(value: unknown): string {
  const text = value === null || value === undefined ? "" : String(value);
  const variant = AMBER_VALUES.has(text) ? "pending" : text;
  return `<span class="badge ${escape_html(variant)}">${escape_html(status_label(value))}</span>`;
}

export function tax_mode_label(value: unknown): string {
  switch (value) {
    case "reverse_charge":
      return localize("Autoliquidation (TVA UE vérifiée)", "Reverse charge (EU VAT number verified)");
    case "france_vat":
      return localize("TVA française 20 %", "French VAT 20%");
    case "export":
      return localize("Sans TVA (hors UE)", "No VAT (outside the EU)");
    default:
      return value === null || value === undefined ? "" : String(value);
  }
}

export function sale_kind_label(value: unknown): string {
  switch (value) {
    case "new":
      return localize("Nouvelle licence", "New licence");
    case "renewal":
      return localize("Renouvellement", "Renewal");
    case "upgrade":
      return localize("Montée en gamme", "Upgrade");
    default:
      return value === null || value === undefined ? "" : String(value);
  }
}

/** Any basis other than "incl_vat", and a missing pricing record, reads as excluding VAT. */
export function cap_basis_label(pricing: { cap_basis?: unknown } | null | undefined): string {
  return pricing?.cap_basis === "incl_vat" ? localize("TTC", "incl. VAT") : localize("HT", "excl. VAT");
}

/** The editions of the Calvora product, by lower-case plan code, as the product account names them. */
export const PRODUCT_EDITIONS: ReadonlyMap<string, string> = new Map([
  ["start", "Start"],
  ["start+", "Start+"],
  ["pro", "Pro"],
  ["pro+", "Pro+"],
  ["expert", "Expert"],
  ["expert+", "Expert+"],
]);

export const UNNAMED_PLAN = "Calvora";

export function plan_display_name(code: unknown): string {
  const text = code === null || code === undefined ? "" : String(code);
  if (text === "") return UNNAMED_PLAN;
  return PRODUCT_EDITIONS.get(text.toLowerCase()) ?? text;
}
