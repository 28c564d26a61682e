// Page start: the window handlers registered at load, and the boot sequence.
import type { SupabaseClient } from "@supabase/supabase-js";
import { apply_language, current_language, localize } from "../i18n/index";
import { show_auth_screen } from "../onboarding/show_auth_screen";
import { modal, on_dialog_click, on_dialog_close } from "./dialog";
import { leave_page_guard } from "./guard";
import { on_window_focus, start_sales_refresh_timer } from "./live";
import { update_offline_banner } from "./offline";
import { on_auth_state_change } from "./session";
import { show_toast } from "./toasts";

export function install_window_handlers(client: SupabaseClient): void {
  window.addEventListener("online", update_offline_banner);
  window.addEventListener("offline", update_offline_banner);
  window.addEventListener("beforeunload", leave_page_guard);
  const dialog = modal();
  dialog?.addEventListener("click", on_dialog_click);
  dialog?.addEventListener("close", on_dialog_close);
  client.auth.onAuthStateChange(on_auth_state_change);
  window.addEventListener("focus", () => on_window_focus());
  start_sales_refresh_timer();
}

/** true: an installer went to the shell; false: nothing to install; "failed": the update failed. */
export type UpdateOutcome = boolean | "failed";
type UpdateCheck = () => Promise<UpdateOutcome>;

// The update feature installs the real check; without it the boot goes straight to sign-in.
let update_check: UpdateCheck = async () => false;

export function set_update_check(check: UpdateCheck | null): void {
  update_check = check ?? (async () => false);
}

async function update_outcome(): Promise<UpdateOutcome> {
  try {
    return await update_check();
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
  show_auth_screen("login");
  if (outcome === "failed") {
    show_toast(
      localize("La mise à jour a échoué : vous pouvez continuer avec cette version.", "Update failed: you can continue with this version."),
      true,
      true,
    );
  }
}
