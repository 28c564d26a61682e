// The sign-in screen ("login"): its markup, the wiring of its links and of "Forgot password?".
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { auth_head } from "./auth_layout";
import type { AuthScreen } from "../core/signed_out";
import { request_password_reset } from "./password_reset";

export const LOGIN_EMAIL_PLACEHOLDER = "name@company.com";

export function login_screen_html(): string {
  return auth_head(
      localize("Connexion revendeur", "Reseller sign in"),
      localize("Connectez-vous pour gérer votre activité revendeur.", "Sign in to manage your reseller business."),
    ) +
    `<div class="notice"><i data-lucide="badge-check"></i><span>${escape_html(localize(
      "Vous avez déjà un compte Calvora ? Connectez-vous avec l’e-mail et le mot de passe de votre application Calvora.",
      "Already have a Calvora account? Sign in with the email and password you use in the Calvora app.",
    ))}</span></div>` +
    `<form id="login" class="auth-form stack">` +
    `<label class="field"><span>${escape_html(localize("Adresse e-mail", "Email address"))}</span>` +
    `<input name="email" type="email" required autocomplete="username" placeholder="${LOGIN_EMAIL_PLACEHOLDER}"></label>` +
    `<label class="field"><span>${escape_html(localize("Mot de passe", "Password"))}</span>` +
    `<input name="password" type="password" required autocomplete="current-password"></label>` +
    `<div class="between auth-line"><small>${escape_html(localize("Accès réservé aux partenaires Calvora", "For Calvora partners"))}</small>` +
    `<button type="button" class="link-btn" id="forgot">${escape_html(localize("Mot de passe oublié ?", "Forgot password?"))}</button></div>` +
    `<div class="error" id="auth-error" role="alert"></div>` +
    `<button type="submit" class="btn big full"><span>${escape_html(localize("Se connecter", "Sign in"))}</span><i data-lucide="arrow-right"></i></button>` +
    `</form>` +
    `<div class="auth-links">` +
    `<button type="button" class="link-btn" id="have-reset-link">${escape_html(localize("J’ai déjà un lien de réinitialisation", "I already have a reset link"))}</button>` +
    `<span>${escape_html(localize("Nouveau revendeur ?", "New reseller?"))} ` +
    `<button type="button" class="link-btn strong" id="signup-link">${escape_html(localize("Créer mon espace", "Create my workspace"))}</button></span>` +
    `</div>`;
}

/** The sign-in itself is wired with the auth flows; until then a submit stays on the page. */
let login_submit: (form: HTMLFormElement) => void | Promise<void> = () => {};

export function set_login_submit(handler: (form: HTMLFormElement) => void | Promise<void>): void {
  login_submit = handler;
}

export function bind_login_screen(root: ParentNode, open: (mode: AuthScreen) => void): void {
  const form = root.querySelector<HTMLFormElement>("#login");
  form?.addEventListener("submit", (event) => {
    event.preventDefault();
    void login_submit(form);
  });
  // The link stays active while its request runs: asking twice only sends a second e-mail.
  root.querySelector("#forgot")?.addEventListener("click", () => {
    if (form) void request_password_reset(form);
  });
  root.querySelector("#have-reset-link")?.addEventListener("click", () => open("reset"));
  root.querySelector("#signup-link")?.addEventListener("click", () => open("signup"));
}
