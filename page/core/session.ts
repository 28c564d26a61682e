// The end of a session: sign_out, and the handler of the auth service's state events.
import type { AuthChangeEvent, Session } from "@supabase/supabase-js";
import { localize } from "../i18n/index";
import { backend } from "./backend";
import { close_dialog } from "./dialog";
import { remove_live_channel, stop_approval_poll } from "./live";
import { show_signed_out } from "./signed_out";
import { forget_signed_in_user, state } from "./state";
import { show_toast } from "./toasts";

export async function sign_out(): Promise<void> {
  if (state.activation_in_progress) {
    show_toast(localize("Attendez la fin de l’activation.", "Wait for activation to finish."), true);
    return;
  }
  remove_live_channel();
  stop_approval_poll();
  try {
    await backend().auth.signOut({ scope: "local" });
  } catch (error) {
    // The local session is dropped whatever the service answers; leaving the page signed in
    // because the network failed would be worse.
    console.warn("sign-out:", error);
  }
  forget_signed_in_user();
  close_dialog();
  show_signed_out("login");
}

/** An expired session keeps the current screen and sales page, so the next sign-in reopens them. */
export function on_auth_state_change(event: AuthChangeEvent, session: Session | null): void {
  state.session = session;
  if (event !== "SIGNED_OUT" || state.member === null) return;
  state.member = null;
  remove_live_channel();
  stop_approval_poll();
  show_signed_out("login");
}
