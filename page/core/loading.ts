// Loading the signed-in user's workspace:
//   load_workspace()   "/me", the registration kept from sign-up, the first sales page, the frame
//   load_sales()       the current page of sales
//   approval_tick()    one beat of the pending-approval poll (installed with set_approval_tick)
//   set_live_updates_starter, set_partner_count_loader: where the live channel and the
//   administrators' pending count plug in once the workspace is drawn.
import { localize } from "../i18n/index";
import { show_auth_screen } from "../onboarding/show_auth_screen";
import { api_request } from "./api";
import { stop_approval_poll } from "./live";
import type {
  Catalog, Declaration, Member, Prices, ProductAccount, RegistrationRequest, SaleRecord, SalesSummary,
} from "./records";
import { ROUTES } from "./routes";
import { is_admin } from "./screens";
import { state } from "./state";
import { show_toast } from "./toasts";
import { render_workspace } from "./workspace";

/** Where sign-up keeps the registration request in the new account's user metadata. */
export const REGISTRATION_METADATA_KEY = "reseller_registration";

export interface MeReply {
  member?: Member | null;
  catalog?: Catalog;
  prices?: Prices | null;
  declaration?: Declaration;
  email?: string | null;
  calvora?: ProductAccount | null;
}

export interface SalesReply {
  sales?: SaleRecord[];
  count?: number;
  summary?: SalesSummary;
}

export interface MemberReply {
  member?: Member | null;
}

type Hook = () => void | Promise<void>;

let start_live_updates: Hook = () => {};
let load_partner_count: Hook = () => {};

export function set_live_updates_starter(hook: Hook | null): void {
  start_live_updates = hook ?? (() => {});
}

export function set_partner_count_loader(hook: Hook | null): void {
  load_partner_count = hook ?? (() => {});
}

function registration_in_metadata(): RegistrationRequest | null {
  const metadata: unknown = state.session?.user?.user_metadata;
  if (!metadata || typeof metadata !== "object") return null;
  const kept = (metadata as Record<string, unknown>)[REGISTRATION_METADATA_KEY];
  return kept && typeof kept === "object" ? (kept as RegistrationRequest) : null;
}

/** Submits the kept registration once; true when the service answered with the new member. */
async function register_kept_request(request: RegistrationRequest): Promise<boolean> {
  try {
    const reply = await api_request<MemberReply>(ROUTES.register.path, { method: "POST", body: request });
    if (!reply?.member) return false;
    state.member = reply.member;
    state.pending_registration = null;
    return true;
  } catch {
    // The sign-up form, prefilled from the kept request, lets the user see and fix what failed.
    return false;
  }
}

export async function load_workspace(): Promise<void> {
  const reply = await api_request<MeReply>(ROUTES.me.path);
  state.member = reply.member ?? null;
  state.catalog = reply.catalog;
  state.prices = reply.prices ?? null;
  state.declaration = reply.declaration;
  state.account_email = reply.email ?? null;
  state.product_account = reply.calvora ?? null;

  if (!state.member) {
    state.pending_registration = state.pending_registration ?? registration_in_metadata();
    const request = state.pending_registration;
    if (request?.authorized !== true || !(await register_kept_request(request))) {
      show_auth_screen("signup");
      return;
    }
  }

  await load_sales();
  render_workspace();
  void start_live_updates();
  if (is_admin(state.member)) void load_partner_count();
}

export async function load_sales(): Promise<void> {
  const member = state.member;
  if (!member || member.status === "suspended") {
    state.sales = [];
    state.sales_summary = {};
    return;
  }
  const reply = await api_request<SalesReply>(`${ROUTES.sales.path}?page=${state.sales_page}`);
  state.sales = Array.isArray(reply.sales) ? reply.sales : [];
  state.sales_count = typeof reply.count === "number" ? reply.count : 0;
  state.sales_summary = reply.summary ?? {};
}

/**
 * Only the change from "pending" to "active" matters here; the rest of "/me" keeps the values
 * of the last load_workspace. With unsaved input the poll stops and the form stays as it is.
 */
export async function approval_tick(): Promise<void> {
  if (state.member?.status !== "pending") {
    stop_approval_poll();
    return;
  }
  try {
    const reply = await api_request<MeReply>(ROUTES.me.path);
    if (reply.member?.status !== "active" || state.member?.status !== "pending") return;
    state.member = reply.member;
    void start_live_updates();
    if (state.form_dirty) {
      stop_approval_poll();
    } else {
      await load_sales();
      render_workspace();
    }
    show_toast(localize("Votre espace revendeur est activé.", "Your reseller workspace is now active."));
  } catch {
    // A failed beat is silent; the next one tries again.
  }
}
