// install_admin(): the Resellers and notifications screens, the pending count loader and the
// administration slice. Called once by main.ts.
import { on_dialog_closed } from "../core/dialog";
import { set_partner_count_loader } from "../core/loading";
import { register_screen } from "../core/screen_registry";
import { register_slice } from "../core/slices";
import { show_notifications } from "./notifications_screen";
import { load_partner_count } from "./partner_badge";
import { show_partners } from "./partners_screen";
import { set_partners_reload } from "./review_dialog";
import { admin_state, forget_admin_on_sign_out, reset_admin_state } from "./state";

export function install_admin(): void {
  register_slice("admin", { initial: reset_admin_state, sign_out: forget_admin_on_sign_out });
  register_screen("partners", (content) => show_partners(content));
  register_screen("notifications", (content) => show_notifications(content));
  set_partner_count_loader(load_partner_count);
  set_partners_reload(() => show_partners());
  on_dialog_closed("admin", () => {
    admin_state.review_partner = null;
  });
}
