// The screen that asks a new account to confirm its e-mail address. It takes the place of the
// sign-up form inside the auth layout while auth_screen stays "signup", so a change of language
// draws the form again, prefilled from the pending registration.
import { localize } from "../i18n/index";
import { refresh_chrome } from "../core/chrome";
import { escape_html } from "../html/escape";
import { show_auth_screen } from "./show_auth_screen";

export function confirmation_html(): string {
  return `<div class="auth-confirm" data-auth="confirm"><span class="confirm-icon"><i data-lucide="mail"></i></span>` +
    `<h2>${escape_html(localize("Confirmez votre e-mail", "Confirm your email"))}</h2>` +
    `<p>${escape_html(localize(
      "Ouvrez le message de confirmation puis revenez vous connecter ici. Votre fiche entreprise sera reprise à la connexion. Si vous possédez déjà un compte Calvora avec cet e-mail, connectez-vous avec vos identifiants actuels.",
      "Open the confirmation email, then return here to sign in. Your company details will be restored. If this email already has a Calvora account, sign in with your existing credentials.",
    ))}</p>` +
    `<button type="button" class="btn big full" id="back-login">${escape_html(localize("Revenir à la connexion", "Back to sign in"))}</button>` +
    `</div>`;
}

export function show_confirmation_screen(): void {
  const content = document.querySelector<HTMLElement>("#app .auth-content");
  if (!content) return;
  content.innerHTML = confirmation_html();
  content.querySelector("#back-login")?.addEventListener("click", () => show_auth_screen("login"));
  refresh_chrome(content);
}
