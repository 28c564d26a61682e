// show_start_screen(): the auth screen the page opens on. Loaded at the e-mailed reset link (the
// backend serves the page at that address too) it is the reset screen with the link already
// filled in; anywhere else, the shell's own start included, it is sign-in.
import { reset_token_from } from "./reset_link";
import { show_auth_screen } from "./show_auth_screen";

export const RESET_LINK_PATH = "/reset-password";

export function show_start_screen(address: Location = window.location): void {
  if (address.pathname !== RESET_LINK_PATH || reset_token_from(address.href) === null) {
    show_auth_screen("login");
    return;
  }
  show_auth_screen("reset");
  const link = document.querySelector<HTMLInputElement>('#reset input[name="reset_link"]');
  if (link) link.value = address.href;
}
