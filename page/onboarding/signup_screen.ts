// The sign-up screen ("signup"): its head and the way back to sign-in. The company lookup,
// the company details block and the registration join it with the sign-up flow.
import { localize } from "../i18n/index";
import { escape_html } from "../core/dom";
import type { AuthScreen } from "../core/state";
import { auth_head } from "./auth_layout";

export function signup_screen_html(): string {
  return auth_head(
      localize("Créer votre espace revendeur", "Create your reseller workspace"),
      localize(
        "Entrez votre numéro d’entreprise. Les données disponibles dans les registres s’affichent automatiquement.",
        "Enter your business number. Available registry details fill in automatically.",
      ),
    ) +
    `<div class="auth-links"><span>${escape_html(localize("Vous avez déjà un compte ?", "Already have an account?"))} ` +
    `<button type="button" class="link-btn strong" id="login-link">${escape_html(localize("Se connecter", "Sign in"))}</button></span></div>`;
}

export function bind_signup_screen(root: ParentNode, open: (mode: AuthScreen) => void): void {
  root.querySelector("#login-link")?.addEventListener("click", () => open("login"));
}
