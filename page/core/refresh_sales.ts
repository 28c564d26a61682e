// The reseller's background sales refresh and its payment notices:
//   payment_notice_of(sale, previous)   the notice a payment change calls for, or null
//   refresh_sales()                     reload the sales page, notify, redraw
//   sale_event_plan(loaded, row)        what one update of the reseller's channel calls for
// A feature that shows a sale elsewhere (the sale detail) is told after each reload through
// on_sales_reloaded.
import { fill, localize } from "../i18n/index";
import { load_sales } from "./loading";
import { render_screen } from "./navigation";
import type { SaleRecord } from "./records";
import { is_admin } from "./screens";
import { state, type PageState } from "./state";
import { show_toast } from "./toasts";

export interface PaymentNotice {
  readonly text: string;
  readonly error: boolean;
}

/** The notice of a payment status change, or null when the change calls for none. */
export function payment_notice_of(sale: Partial<SaleRecord> | null | undefined, previous: string | null | undefined): PaymentNotice | null {
  if (!sale || sale.status !== "active" || !sale.payment_status || sale.payment_status === previous) return null;
  const invoice = String(sale.invoice_no ?? "");
  switch (sale.payment_status) {
    case "received":
      return {
        text: fill(localize("Virement reçu par Calvora · facture {invoice}", "Payment received by Calvora · invoice {invoice}"), { invoice }),
        error: false,
      };
    case "disputed":
      return {
        text: fill(localize(
          "Écart signalé sur le virement de la facture {invoice} : contactez Calvora.",
          "Payment issue flagged on invoice {invoice}: please contact Calvora.",
        ), { invoice }),
        error: true,
      };
    default:
      return null;
  }
}

export function payment_notice(sale: Partial<SaleRecord> | null | undefined, previous: string | null | undefined): void {
  const notice = payment_notice_of(sale, previous);
  // Shown raw: the text is already in the page's language and carries a service value.
  if (notice) show_toast(notice.text, notice.error, true);
}

/** Why a background refresh does nothing: no active reseller, an activation, or one under way. */
export function refresh_sales_blocked(page: Pick<PageState, "member" | "activation_in_progress" | "sales_refresh_in_flight">): boolean {
  const member = page.member;
  return !member || is_admin(member) || member.status !== "active" || page.activation_in_progress || page.sales_refresh_in_flight;
}

export interface SaleEventPlan {
  /** The row is not on the loaded page: its own notice is shown at once. */
  readonly notice_from_row: boolean;
  readonly refresh: boolean;
}

export function sale_event_plan(loaded: readonly SaleRecord[], row: Partial<SaleRecord>): SaleEventPlan {
  const prior = loaded.find((sale) => sale.id === row.id);
  if (!prior) return { notice_from_row: true, refresh: true };
  return { notice_from_row: false, refresh: prior.payment_status !== row.payment_status };
}

type ReloadListener = () => void;
const reload_listeners = new Map<string, ReloadListener>();

/** Runs after every background reload of the sales page (the sale detail redraws itself). */
export function on_sales_reloaded(name: string, listener: ReloadListener): void {
  reload_listeners.set(name, listener);
}

const REDRAWN_SCREENS: ReadonlySet<string> = new Set(["dashboard", "sales"]);

export async function refresh_sales(): Promise<void> {
  if (refresh_sales_blocked(state)) return;
  state.sales_refresh_in_flight = true;
  state.last_sales_refresh = Date.now();
  const recorded = new Map(state.sales.map((sale) => [sale.id, sale.payment_status]));
  try {
    await load_sales();
  } catch {
    // Silent: the screen keeps its content and the next trigger tries again.
    state.sales_refresh_in_flight = false;
    return;
  }
  state.sales_refresh_in_flight = false;
  for (const sale of state.sales) {
    if (recorded.has(sale.id)) payment_notice(sale, recorded.get(sale.id));
  }
  if (!state.form_dirty && REDRAWN_SCREENS.has(state.current_screen)) render_screen();
  for (const listener of reload_listeners.values()) listener();
}

/** One update of the reseller's channel, with the sale row it carries. */
export function on_sale_update(row: Partial<SaleRecord> | null | undefined): void {
  const sale = row ?? {};
  const plan = sale_event_plan(state.sales, sale);
  if (plan.notice_from_row) payment_notice(sale, null);
  if (plan.refresh) void refresh_sales();
}
