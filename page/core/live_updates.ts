// The live channel of the signed-in member (Realtime database changes):
//   administrators   "calvora-reseller-team": every inserted notification, shown as a toast,
//                    with the screen concerned redrawn and the pending count reloaded
//   active reseller  "calvora-reseller-sales-<user id>": updates of its own sale rows
// start_live_updates replaces any earlier channel; sign-out and the auth service's SIGNED_OUT
// end it (remove_live_channel). install_live_updates hands the starter and the background
// refresh to the frame.
import type { RealtimePostgresChangesPayload } from "@supabase/supabase-js";
import { localize } from "../i18n/index";
import { backend } from "./backend";
import { live_channel_generation, live_channel_removed, remove_live_channel, set_refresh_sales } from "./live";
import { load_sales, reload_partner_count, set_live_updates_starter } from "./loading";
import { render_screen } from "./navigation";
import type { NotificationRecord, SaleRecord } from "./records";
import { on_sale_update, refresh_sales } from "./refresh_sales";
import { is_admin } from "./screens";
import { state } from "./state";
import { show_toast } from "./toasts";

export const TEAM_CHANNEL = "calvora-reseller-team";
export const SALES_CHANNEL_PREFIX = "calvora-reseller-sales-";
export const REALTIME_SCHEMA = "public";
export const NOTIFICATIONS_TABLE = "cv_reseller_notifications";
export const SALES_TABLE = "cv_reseller_sales";

/** The toast of one notification: the kind's label, " · ", the company. */
export function admin_event_text(row: Partial<NotificationRecord> | null | undefined): string {
  const kind = row?.kind;
  const label =
    kind === "activation"
      ? localize("Nouvelle activation", "New activation")
      : kind === "company_update"
        ? localize("Entreprise modifiée", "Company updated")
        : localize("Nouvelle demande revendeur", "New reseller request");
  return `${label} · ${String(row?.payload?.company ?? "")}`;
}

export type AdminRefresh = "notifications" | "partners" | "sales" | "none";

/** What one notification redraws, and whether the pending count is reloaded on its own. */
export function admin_event_plan(kind: unknown, screen: string): { readonly count: boolean; readonly redraw: AdminRefresh } {
  const activation = kind === "activation";
  const count = !activation && screen !== "partners";
  if (screen === "notifications") return { count, redraw: "notifications" };
  if (screen === "partners" && !activation) return { count, redraw: "partners" };
  if (activation && (screen === "dashboard" || screen === "sales")) return { count, redraw: "sales" };
  return { count, redraw: "none" };
}

export async function on_admin_event(row: Partial<NotificationRecord> | null | undefined): Promise<void> {
  show_toast(admin_event_text(row), false, true);
  const plan = admin_event_plan(row?.kind, state.current_screen);
  if (plan.count) reload_partner_count();
  switch (plan.redraw) {
    case "notifications":
    case "partners":
      // The feed and the reseller list reload themselves when drawn.
      render_screen();
      return;
    case "sales":
      try {
        await load_sales();
      } catch {
        return;
      }
      if (state.current_screen === "dashboard" || state.current_screen === "sales") render_screen();
      return;
    case "none":
      return;
  }
}

function new_row<T>(payload: RealtimePostgresChangesPayload<Record<string, unknown>>): Partial<T> {
  const row = (payload as { new?: unknown }).new;
  return row && typeof row === "object" ? (row as Partial<T>) : {};
}

export async function start_live_updates(): Promise<void> {
  remove_live_channel();
  const generation = live_channel_generation();
  await live_channel_removed();
  // A later start or a sign-out came while the old channel was leaving: that one decides.
  if (generation !== live_channel_generation()) return;
  const member = state.member;
  if (!member) return;
  const client = backend();
  if (is_admin(member)) {
    state.live_channel = client
      .channel(TEAM_CHANNEL)
      .on("postgres_changes", { event: "INSERT", schema: REALTIME_SCHEMA, table: NOTIFICATIONS_TABLE }, (payload) => {
        void on_admin_event(new_row<NotificationRecord>(payload));
      })
      .subscribe();
    return;
  }
  if (member.status !== "active") return;
  state.live_channel = client
    .channel(SALES_CHANNEL_PREFIX + member.user_id)
    .on(
      "postgres_changes",
      { event: "UPDATE", schema: REALTIME_SCHEMA, table: SALES_TABLE, filter: `reseller_id=eq.${member.user_id}` },
      (payload) => on_sale_update(new_row<SaleRecord>(payload)),
    )
    .subscribe();
}

export function install_live_updates(): void {
  set_live_updates_starter(start_live_updates);
  set_refresh_sales(refresh_sales);
}
