// Page start: the window handlers registered at load, and the boot sequence. The update check
// is the update feature's (set_update_check); the sign-in screen is the signed-out view's.
import type { SupabaseClient } from "@supabase/supabase-js";
import { apply_language, current_language, localize } from "../i18n/index";
import { modal, on_dialog_click, on_dialog_close, watch_dialog_focus } from "./dialog";
import { leave_page_guard } from "./guard";
import { on_window_focus, start_sales_refresh_timer } from "./live";
import { update_offline_banner } from "./offline";
import { on_auth_state_change } from "./session";
import { start_signed_out } from "./signed_out";
import { show_toast } from "./toasts";

export function install_window_handlers(client: SupabaseClient): void {
  window.addEventListener("online", update_offline_banner);
  window.addEventListener("offline", update_offline_banner);
  window.addEventListener("beforeunload", leave_page_guard);
  const dialog = modal();
  dialog?.addEventListener("click", on_dialog_click);
  dialog?.addEventListener("close", on_dialog_close);
  if (dialog) watch_dialog_focus(dialog);
  client.auth.onAuthStateChange(on_auth_state_change);
  window.addEventListener("focus", () => on_window_focus());
  start_sales_refresh_timer();
}

/**
 * true when an installer went to the shell (the update screen stays), false when there is
 * nothing to install, "failed" when the check or the download failed.
 */
export type UpdateOutcome = boolean | "failed";
export type UpdateCheck = () => Promise<UpdateOutcome>;

// Without an update feature installed there is never anything to install.
let run_update_check: UpdateCheck = async () => false;

export function set_update_check(check: UpdateCheck | null): void {
  run_update_check = check ?? (async () => false);
}

async function update_outcome(): Promise<UpdateOutcome> {
  try {
    return await run_update_check();
  } catch (error) {
    // Self-update never blocks the user: an unexpected failure counts as a failed update.
    console.error("update check:", error);
    return "failed";
  }
}

export async function boot(): Promise<void> {
  apply_language(current_language());
  update_offline_banner();
  const outcome = await update_outcome();
  if (outcome === true) return;
  start_signed_out();
  if (outcome === "failed") {
    show_toast(
      localize("La mise à jour a échoué : vous pouvez continuer avec cette version.", "Update failed: you can continue with this version."),
      true,
      true,
    );
  }
}
