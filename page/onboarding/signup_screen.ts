// The sign-up screen ("signup"): the step strip, the company lookup, the company details block,
// the sign-in details of a new account (only when signed out), the authorisation box and the
// links below the form. Prefilled from the pending registration when there is one.
import { fill, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { sign_out } from "../core/session";
import type { AuthScreen } from "../core/signed_out";
import { state } from "../core/state";
import { auth_head } from "./auth_layout";
import { company_details_html } from "./company_details";
import { LOOKUP_FIELD_ID, LOOKUP_STATUS_ID, not_listed, on_lookup_input, SIGNUP_FORM_ID } from "./company_lookup";
import { PASSWORD_MIN_LENGTH } from "./form_busy";
import { submit_registration } from "./registration";
import { onboarding_state } from "./state";

export const LOOKUP_MAX_LENGTH = 40;
// A Chinese unified credit code, a US state registration and a French establishment number (SIRET).
export const LOOKUP_PLACEHOLDER = "CN91310000… / US123456… / 73282932000074";

function session_email(): string | null {
  const email = state.session?.user?.email;
  return typeof email === "string" ? email : state.session ? "" : null;
}

function steps_html(): string {
  const steps = [
    localize("Entreprise", "Company"),
    localize("Compte", "Account"),
    localize("Validation Calvora", "Calvora approval"),
  ];
  return `<ol class="signup-steps">` +
    steps.map((label, i) =>
      `<li${i === 0 ? ` class="current" aria-current="step"` : ""}><b>${i + 1}</b><span>${escape_html(label)}</span></li>`)
      .join("") +
    `</ol>`;
}

function signed_in_hint(email: string): string {
  const text = fill(localize(
    "Connecté avec votre compte Calvora ({email}). Complétez les informations de votre entreprise pour envoyer votre demande.",
    "Signed in with your Calvora account ({email}). Complete your company details to send your request.",
  ), { email });
  return `<div class="notice"><i data-lucide="badge-check"></i><span>${escape_html(text)}</span></div>`;
}

function lookup_box_html(number: string): string {
  return `<div class="lookup-box">` +
    `<label class="field"><span>${escape_html(localize("Numéro d’entreprise, TVA ou LEI", "Business registration, VAT or LEI number"))}</span>` +
    `<input id="${LOOKUP_FIELD_ID}" type="text" maxlength="${LOOKUP_MAX_LENGTH}" autocomplete="off" ` +
    `placeholder="${escape_html(LOOKUP_PLACEHOLDER)}" value="${escape_html(number)}"></label>` +
    `<div class="between lookup-line"><p id="${LOOKUP_STATUS_ID}" class="lookup-status" aria-live="polite"></p>` +
    `<button type="button" class="link-btn" id="manual-registration">${escape_html(localize("Mon entreprise n’apparaît pas", "My company is not listed"))}</button></div>` +
    `</div>`;
}

function credentials_html(): string {
  const password = (name: string, label: string) =>
    `<label class="field"><span>${escape_html(label)}</span>` +
    `<input name="${name}" type="password" required minlength="${PASSWORD_MIN_LENGTH}" autocomplete="new-password"></label>`;
  return `<div class="divider"></div>` +
    `<h3>${escape_html(localize("Vos identifiants personnels", "Your sign-in details"))}</h3>` +
    `<div class="grid2">` +
    `<label class="field span2"><span>${escape_html(localize("E-mail de connexion", "Sign-in email"))}</span>` +
    `<input name="login_email" type="email" required autocomplete="username"></label>` +
    password("new_password", localize("Mot de passe · 12 caractères minimum", "Password · at least 12 characters")) +
    password("confirm_password", localize("Confirmer le mot de passe", "Confirm password")) +
    `</div>`;
}

export function signup_screen_html(): string {
  const email = session_email();
  const pending = onboarding_state.pending_registration;
  const links = email === null
    ? `<span>${escape_html(localize("Vous avez déjà un compte ?", "Already have an account?"))} ` +
      `<button type="button" class="link-btn strong" id="login-link">${escape_html(localize("Se connecter", "Sign in"))}</button></span>`
    : `<button type="button" class="link-btn" id="signout-link">${escape_html(localize("Déconnexion", "Sign out"))}</button>`;
  return auth_head(
      localize("Créer votre espace revendeur", "Create your reseller workspace"),
      localize(
        "Entrez votre numéro d’entreprise. Les données disponibles dans les registres s’affichent automatiquement.",
        "Enter your business number. Available registry details fill in automatically.",
      ),
    ) +
    (email === null ? "" : signed_in_hint(email)) +
    steps_html() +
    `<form id="${SIGNUP_FORM_ID}" class="auth-form stack">` +
    lookup_box_html(pending?.lookup_number ?? "") +
    company_details_html(pending?.profile) +
    (email === null ? credentials_html() : "") +
    `<label class="check"><input type="checkbox" name="authorized" required><span>${escape_html(localize(
      "Je suis habilité à représenter cette entreprise. Je confirme l’exactitude des informations et demande l’ouverture d’un compte revendeur.",
      "I am authorised to represent this company. I confirm these details are accurate and request a reseller account.",
    ))}</span></label>` +
    `<p class="help">${escape_html(localize(
      "Les informations servent à vérifier votre entreprise, gérer vos licences et établir les factures. Les droits d’activation sont ouverts après validation Calvora.",
      "These details are used to verify your company, manage licences and issue invoices. Activation rights are enabled after Calvora approval.",
    ))}</p>` +
    `<div class="error" id="auth-error" role="alert"></div>` +
    `<button type="submit" class="btn big full"><span>${escape_html(localize("Créer mon espace revendeur", "Create reseller workspace"))}</span><i data-lucide="arrow-right"></i></button>` +
    `</form>` +
    `<div class="auth-links">${links}</div>`;
}

export function bind_signup_screen(root: ParentNode, open: (mode: AuthScreen) => void): void {
  const form = root.querySelector<HTMLFormElement>(`#${SIGNUP_FORM_ID}`);
  if (form) {
    // Delegated on the form: a redraw replaces the form and its listeners with it.
    form.addEventListener("input", (event) => {
      if ((event.target as Element | null)?.id === LOOKUP_FIELD_ID) on_lookup_input(form);
    });
    form.addEventListener("click", (event) => {
      if ((event.target as Element | null)?.closest("#manual-registration")) not_listed(form);
    });
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      void submit_registration(form);
    });
  }
  root.querySelector("#login-link")?.addEventListener("click", () => open("login"));
  root.querySelector("#signout-link")?.addEventListener("click", () => void sign_out());
}
