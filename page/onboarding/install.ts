// install_onboarding(): wires the onboarding flows into the page core. Called once by the
// composition root: the sign-in submission, the company screen, the account-status screen and
// the beat of the pending-approval poll.
import { set_approval_tick } from "../core/live";
import { approval_tick } from "../core/loading";
import { register_account_status, register_screen } from "../core/screen_registry";
import { render_account_status } from "./account_status";
import { render_company_screen } from "./company_screen";
import { set_login_submit } from "./login_screen";
import { sign_in } from "./sign_in";

export function install_onboarding(): void {
  set_login_submit(sign_in);
  register_screen("company", render_company_screen);
  register_account_status(render_account_status);
  set_approval_tick(approval_tick);
}
