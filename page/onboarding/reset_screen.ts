// The password-reset screen ("reset"): its head and the way back to sign-in. The reset form
// joins it with the password-reset flow.
import { localize } from "../i18n/index";
import { escape_html } from "../core/dom";
import type { AuthScreen } from "../core/state";
import { auth_head } from "./auth_layout";

export function reset_screen_html(): string {
  return auth_head(
      localize("Changer mon mot de passe", "Change my password"),
      localize(
        "Copiez le lien reçu par e-mail et collez-le ici, même si la page du lien ne s’ouvre pas.",
        "Copy the link from your email and paste it here, even if the linked page does not open.",
      ),
    ) +
    `<div class="auth-links"><button type="button" class="link-btn" id="back-login">` +
    `${escape_html(localize("Revenir à la connexion", "Back to sign in"))}</button></div>`;
}

export function bind_reset_screen(root: ParentNode, open: (mode: AuthScreen) => void): void {
  root.querySelector("#back-login")?.addEventListener("click", () => open("login"));
}
