// Loading the signed-in user's workspace:
//   load_workspace()   "/me", a session without a member (resume_registration of the
//                      signed-out view), the first sales page, the frame
//   load_sales()       the current page of sales
//   approval_tick()    one beat of the pending-approval poll (installed with set_approval_tick)
//   set_live_updates_starter, set_partner_count_loader: where the live channel and the
//   administrators' pending count plug in once the workspace is drawn.
import { localize } from "../i18n/index";
import { api_request } from "./api";
import { stop_approval_poll } from "./live";
import type { Catalog, Declaration, Member, Prices, ProductAccount, SaleRecord, SalesSummary } from "./records";
import { ROUTES } from "./routes";
import { is_admin } from "./screens";
import { resume_registration } from "./signed_out";
import { state } from "./state";
import { show_toast } from "./toasts";
import { render_workspace } from "./workspace";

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

export async function load_workspace(): Promise<void> {
  const reply = await api_request<MeReply>(ROUTES.me.path);
  state.member = reply.member ?? null;
  state.catalog = reply.catalog;
  state.prices = reply.prices ?? null;
  state.declaration = reply.declaration;
  state.account_email = reply.email ?? null;
  state.product_account = reply.calvora ?? null;

  if (!state.member && !(await resume_registration())) return;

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
