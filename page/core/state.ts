// The page state shared by every screen. It lives in memory for the life of the page;
// only the language code is stored, and that belongs to the i18n module.
import type { RealtimeChannel, Session } from "@supabase/supabase-js";
import type {
  Catalog,
  CompanyLookupResult,
  Declaration,
  Member,
  NotificationRecord,
  Partner,
  Prices,
  ProductAccount,
  ProofRecord,
  QuoteRecord,
  RegistrationRequest,
  SaleRecord,
  SalesSummary,
} from "./records";

export type AuthScreen = "login" | "signup" | "reset";

export type ScreenName =
  | "dashboard"
  | "activate"
  | "sales"
  | "software"
  | "brand"
  | "company"
  | "partners"
  | "notifications";

export type TimerHandle = ReturnType<typeof setTimeout>;

export interface PageState {
  auth_screen: AuthScreen;
  session: Session | null;
  member: Member | null;
  catalog: Catalog | undefined;
  prices: Prices | null | undefined;
  declaration: Declaration | undefined;
  account_email: string | null;
  product_account: ProductAccount | null;
  current_screen: ScreenName;
  sales: SaleRecord[];
  sales_count: number;
  sales_page: number;
  sales_summary: SalesSummary;
  partners: Partner[];
  notifications: NotificationRecord[];
  live_channel: RealtimeChannel | null;
  approval_poll: ReturnType<typeof setInterval> | null;
  pending_partner_count: number;
  download_in_flight: boolean;
  kit_export_in_flight: boolean;
  open_sale_id: string | null;
  pending_registration: RegistrationRequest | null;
  lookup_result: CompanyLookupResult | null;
  lookup_seq: number;
  debounce_timer: TimerHandle | null;
  quote_seq: number;
  proof_seq: number;
  current_quote: QuoteRecord | null;
  uploaded_proof: ProofRecord | null;
  activation_id: string | null;
  activation_in_progress: boolean;
  form_dirty: boolean;
  last_sales_refresh: number;
  sales_refresh_in_flight: boolean;
}

export function create_initial_state(): PageState {
  return {
    auth_screen: "login",
    session: null,
    member: null,
    catalog: undefined,
    prices: undefined,
    declaration: undefined,
    account_email: null,
    product_account: null,
    current_screen: "dashboard",
    sales: [],
    sales_count: 0,
    sales_page: 0,
    sales_summary: {},
    partners: [],
    notifications: [],
    live_channel: null,
    approval_poll: null,
    pending_partner_count: 0,
    download_in_flight: false,
    kit_export_in_flight: false,
    open_sale_id: null,
    pending_registration: null,
    lookup_result: null,
    lookup_seq: 0,
    debounce_timer: null,
    quote_seq: 0,
    proof_seq: 0,
    current_quote: null,
    uploaded_proof: null,
    activation_id: null,
    activation_in_progress: false,
    form_dirty: false,
    last_sales_refresh: 0,
    sales_refresh_in_flight: false,
  };
}

/** The one state object; modules read and write it in place so every holder sees the same values. */
export const state: PageState = create_initial_state();

/** Puts every entry back to its initial value (page load, and a fresh state per test). */
export function reset_state(): PageState {
  Object.assign(state, create_initial_state());
  return state;
}
