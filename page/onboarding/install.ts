// install_onboarding(): wires the onboarding flows into the frame. Called once by main.ts: the
// signed-out view (sign-in, sign-up, reset, and the registration kept from sign-up), the
// onboarding slice, what a change of language keeps, the sign-in submission, the company screen,
// the account-status screen and the beat of the pending-approval poll.
import { register_language_keeper } from "../core/language_change";
import { set_approval_tick } from "../core/live";
import { approval_tick } from "../core/loading";
import { register_account_status, register_screen } from "../core/screen_registry";
import { register_signed_out_view } from "../core/signed_out";
import { register_slice } from "../core/slices";
import { render_account_status } from "./account_status";
import { render_company_screen } from "./company_screen";
import { resume_registration } from "./kept_registration";
import { keep_signed_out_input } from "./language_keeper";
import { set_login_submit } from "./login_screen";
import { show_auth_screen } from "./show_auth_screen";
import { sign_in } from "./sign_in";
import { show_start_screen } from "./start_screen";
import { forget_onboarding_on_sign_out, onboarding_state, reset_onboarding_state } from "./state";

export function install_onboarding(): void {
  register_slice("onboarding", { initial: reset_onboarding_state, sign_out: forget_onboarding_on_sign_out });
  register_signed_out_view({
    start: () => show_start_screen(),
    show: show_auth_screen,
    redraw: () => show_auth_screen(onboarding_state.auth_screen),
    resume_registration,
  });
  register_language_keeper("onboarding", keep_signed_out_input);
  set_login_submit(sign_in);
  register_screen("company", render_company_screen);
  register_account_status(render_account_status);
  set_approval_tick(approval_tick);
}
