// install_sales(): the sales feature in the frame. Called once by main.ts: the sales slice,
// what the dialog forgets when it closes, the activate and sales screens, the activation
// button's connectivity hook, and the sales views other screens show and the live updates
// redraw (the sales table, the figures strip, the sale buttons and redraw_sale_detail).
import { on_dialog_closed } from "../core/dialog";
import { set_activation_button_hook } from "../core/offline";
import { on_sales_reloaded } from "../core/refresh_sales";
import { set_sales_panels } from "../core/sales_panels";
import { state } from "../core/state";
import { register_screen } from "../core/screen_registry";
import { register_slice } from "../core/slices";
import { render_activation_form, update_activate_button } from "./activation_form";
import { submit_activation } from "./activate";
import { figures_html } from "./figures";
import { plan_card_html } from "./plan_card";
import { redraw_sale_detail } from "./sale_detail";
import { wire_sale_buttons } from "./sale_buttons";
import { render_sales_screen } from "./sales_screen";
import { sales_table_html } from "./sales_table";
import { forget_sales_on_sign_out, reset_sales_state, sales_state } from "./state";

export function install_sales(): void {
  register_slice("sales", { initial: reset_sales_state, sign_out: forget_sales_on_sign_out });
  on_dialog_closed("sales", () => {
    sales_state.open_sale_id = null;
  });
  register_screen("activate", (content) => render_activation_form(content, (form) => void submit_activation(form)));
  register_screen("sales", render_sales_screen);
  set_activation_button_hook(update_activate_button);
  // The pieces other screens show (the dashboard's latest sales, figures and plan cards), and
  // the open sale detail kept current by the background reloads.
  set_sales_panels({
    figures: () => figures_html(),
    table: (sales) => sales_table_html(sales),
    wire: wire_sale_buttons,
    plan_card: (code) =>
      plan_card_html(code, state.catalog?.[code], false, false, { member: state.member, prices: state.prices }),
  });
  on_sales_reloaded("sales", redraw_sale_detail);
}
