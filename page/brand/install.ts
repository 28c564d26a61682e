// install_brand(): the brand kit screen and its slice. Called once by main.ts.
import { register_screen } from "../core/screen_registry";
import { register_slice } from "../core/slices";
import { render_brand_kit } from "./kit/screen";
import { forget_brand_on_sign_out, reset_brand_state } from "./state";

export function install_brand(): void {
  register_slice("brand", { initial: reset_brand_state, sign_out: forget_brand_on_sign_out });
  register_screen("brand", render_brand_kit);
}
