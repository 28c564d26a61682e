// install_admin(): the administration slice. Called once by main.ts. The partners and
// notifications screens draw their placeholders until they register here (register_screen),
// with the pending count loader (set_partner_count_loader).
import { register_slice } from "../core/slices";
import { forget_admin_on_sign_out, reset_admin_state } from "./state";

export function install_admin(): void {
  register_slice("admin", { initial: reset_admin_state, sign_out: forget_admin_on_sign_out });
}
