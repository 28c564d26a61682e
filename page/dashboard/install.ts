// install_dashboard(): the dashboard slice. Called once by main.ts. The dashboard and software
// screens draw their placeholders until they register here (register_screen).
import { register_slice } from "../core/slices";
import { forget_dashboard_on_sign_out, reset_dashboard_state } from "./state";

export function install_dashboard(): void {
  register_slice("dashboard", { initial: reset_dashboard_state, sign_out: forget_dashboard_on_sign_out });
}
