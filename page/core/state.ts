// The frame's state slice: the session, the member and the workspace data that load_workspace
// reads, the current screen and the guards every screen obeys. It lives in memory for the life
// of the page; only the language code is stored, and that belongs to the i18n module. Each
// feature keeps its own slice in its folder and registers its resets (core/slices.ts).
import type { RealtimeChannel, Session } from "@supabase/supabase-js";
import type { Catalog, Declaration, Member, Prices, ProductAccount, SaleRecord, SalesSummary } from "./records";
import { reset_slices_for_sign_out, reset_slices_to_initial } from "./slices";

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
  live_channel: RealtimeChannel | null;
  approval_poll: ReturnType<typeof setInterval> | null;
  /** Shown on the sidebar's Resellers entry. */
  pending_partner_count: number;
  /** Set by the activation; blocks navigation, sign-out, language change and the sales refresh. */
  activation_in_progress: boolean;
  /** The open form holds unsaved input: navigation asks, a language change is refused. */
  form_dirty: boolean;
  last_sales_refresh: number;
  sales_refresh_in_flight: boolean;
}

export function create_initial_state(): PageState {
  return {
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
    live_channel: null,
    approval_poll: null,
    pending_partner_count: 0,
    activation_in_progress: false,
    form_dirty: false,
    last_sales_refresh: 0,
    sales_refresh_in_flight: false,
  };
}

/** The frame's slice; modules read and write it in place so every holder sees the same values. */
export const state: PageState = create_initial_state();

/** Every slice back to its initial values (page load, and a fresh state per test). */
export function reset_state(): PageState {
  Object.assign(state, create_initial_state());
  reset_slices_to_initial();
  return state;
}

/**
 * What sign-out forgets: the signed-in user's session and data, in the frame and in every
 * feature's slice. The live channel and the approval poll are stopped by sign_out itself; the
 * refresh bookkeeping and the activation flag stay with the tasks that hold them.
 */
export function forget_signed_in_user(): void {
  const initial = create_initial_state();
  state.session = null;
  state.member = null;
  state.catalog = initial.catalog;
  state.prices = initial.prices;
  state.declaration = initial.declaration;
  state.account_email = null;
  state.product_account = null;
  state.current_screen = initial.current_screen;
  state.sales = [];
  state.sales_count = 0;
  state.sales_page = 0;
  state.sales_summary = {};
  state.pending_partner_count = 0;
  state.form_dirty = false;
  reset_slices_for_sign_out();
}
