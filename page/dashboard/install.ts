// install_dashboard(): the dashboard and software screens and their slice. Called once by main.ts.
import { register_screen } from "../core/screen_registry";
import { register_slice } from "../core/slices";
import { render_dashboard } from "./dashboard_screen";
import { render_software } from "./software_screen";
import { forget_dashboard_on_sign_out, reset_dashboard_state } from "./state";

export function install_dashboard(): void {
  register_slice("dashboard", { initial: reset_dashboard_state, sign_out: forget_dashboard_on_sign_out });
  register_screen("dashboard", render_dashboard);
  register_screen("software", render_software);
}
