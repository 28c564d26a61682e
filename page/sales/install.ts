// install_sales(): the sales slice and what the dialog forgets when it closes. Called once by
// main.ts. The activate and sales screens draw their placeholders until they register here
// (register_screen), with the activation button's connectivity hook (set_activation_button_hook)
// and the background refresh (set_refresh_sales).
import { on_dialog_closed } from "../core/dialog";
import { register_slice } from "../core/slices";
import { forget_sales_on_sign_out, reset_sales_state, sales_state } from "./state";

export function install_sales(): void {
  register_slice("sales", { initial: reset_sales_state, sign_out: forget_sales_on_sign_out });
  on_dialog_closed("sales", () => {
    sales_state.open_sale_id = null;
  });
}
