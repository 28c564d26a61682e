// The password-reset screen ("reset"): the pasted link, the new password twice, and the way
// back to sign-in.
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import type { AuthScreen } from "../core/signed_out";
import { auth_head } from "./auth_layout";
import { PASSWORD_MIN_LENGTH } from "./form_busy";
import { set_new_password } from "./password_reset";

function password_field(name: string, label: string): string {
  return `<label class="field"><span>${escape_html(label)}</span>` +
    `<input name="${name}" type="password" required minlength="${PASSWORD_MIN_LENGTH}" autocomplete="new-password"></label>`;
}

export function reset_screen_html(): string {
  return auth_head(
      localize("Changer mon mot de passe", "Change my password"),
      localize(
        "Copiez le lien reçu par e-mail et collez-le ici, même si la page du lien ne s’ouvre pas.",
        "Copy the link from your email and paste it here, even if the linked page does not open.",
      ),
    ) +
    `<form id="reset" class="auth-form stack">` +
    `<label class="field"><span>${escape_html(localize("Lien de réinitialisation reçu par e-mail", "Reset link received by email"))}</span>` +
    `<input name="reset_link" type="text" required autocomplete="off"></label>` +
    password_field("new_password", localize("Nouveau mot de passe · 12 caractères minimum", "New password · at least 12 characters")) +
    password_field("confirm_password", localize("Confirmer le nouveau mot de passe", "Confirm new password")) +
    `<div class="error" id="reset-error" role="alert"></div>` +
    `<button type="submit" class="btn big full"><span>${escape_html(localize("Enregistrer le nouveau mot de passe", "Save the new password"))}</span></button>` +
    `</form>` +
    `<div class="auth-links"><button type="button" class="link-btn" id="back-login">` +
    `${escape_html(localize("Revenir à la connexion", "Back to sign in"))}</button></div>`;
}

export function bind_reset_screen(root: ParentNode, open: (mode: AuthScreen) => void): void {
  const form = root.querySelector<HTMLFormElement>("#reset");
  form?.addEventListener("submit", (event) => {
    event.preventDefault();
    void set_new_password(form);
  });
  root.querySelector("#back-login")?.addEventListener("click", () => open("login"));
}
