// Show activation result: the licence is active, the customer's credentials (a generated
// password only until the sale's credential_until, and only on screen: it is written to no
// storage and kept in no state), the team notice, the invoice and the summary.
import { format_date, format_date_time, format_money, keep_ltr, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { refresh_chrome } from "../core/chrome";
import { render_screen } from "../core/navigation";
import { page_header } from "../core/page_header";
import { status_badge, type SaleRecord } from "../core/records";
import { state } from "../core/state";
import { show_toast } from "../core/toasts";
import { sales_state } from "./state";
import { wire_sale_buttons } from "./sale_buttons";

export interface ActivationResult {
  sale: SaleRecord;
  password?: string | null;
  team_email?: string | null;
}

/** setTimeout's longest delay; a credential window is minutes long. */
const MAX_TIMER_DELAY_MS = 2_147_483_647;

function hidden_credentials_html(): string {
  return `<code class="credential hidden-credential">${escape_html(localize("Accès masqué", "Credentials hidden"))}</code>`;
}

function credentials_html(sale: SaleRecord, password: string | null, expired: boolean): string {
  let html = `<div class="subtle-card credentials"><div class="credential-row"><small>${escape_html(localize("E-mail du client", "Customer email"))}</small>` +
    `<code class="credential">${escape_html(sale.email)}</code></div>`;
  if (password !== null) {
    html += `<div class="credential-row"><small>${escape_html(localize("Mot de passe généré", "Generated password"))}</small>` +
      `<div class="row" id="password-row">` +
      (expired ? hidden_credentials_html()
        : `<code class="credential" id="new-password">${escape_html(password)}</code>` +
          `<button type="button" class="btn secondary small" id="copy-password"><i data-lucide="copy"></i>` +
          `<span>${escape_html(localize("Copier", "Copy"))}</span></button>`) +
      `</div></div><p class="help">${escape_html(localize(
        "Copiez ces accès pour les remettre au client. Le mot de passe n’est consultable ici que 15 minutes après l’activation. Le client peut le modifier via la réinitialisation Calvora.",
        "Copy these credentials for your customer. This password is only available here for 15 minutes after activation. The customer can change it through Calvora password reset.",
      ))}</p>`;
  } else {
    html += `<p class="help">${escape_html(localize(
      "Le client conserve le mot de passe de son compte existant. Si les accès viennent d’être créés et ne sont plus affichés, utilisez la réinitialisation Calvora.",
      "The customer keeps their existing account password. If newly created credentials are no longer displayed, use Calvora password reset.",
    ))}</p>`;
  }
  return `${html}</div>`;
}

export function activation_result_html(result: ActivationResult, expired: boolean): string {
  const sale = result.sale;
  const pricing = sale.pricing;
  const plan_name = (sale.plan && state.catalog?.[sale.plan]?.name) ?? "";
  const password = typeof result.password === "string" && result.password !== "" ? result.password : null;
  const team = result.team_email === "sent"
    ? localize("L’équipe Calvora a été informée de cette activation.", "The Calvora team has been notified of this activation.")
    : localize("Activation enregistrée. La notification par e-mail est en attente d’envoi.", "Activation recorded. The email notification is pending.");
  return page_header(
      localize("La licence est activée", "The licence is active"),
      localize("Votre client peut maintenant se connecter à Calvora.", "Your customer can now sign in to Calvora."),
    ) +
    `<div class="activation-layout done" data-screen="activation-result"><section class="panel stack">` +
    `<i data-lucide="check" class="done-mark"></i>` +
    `<div><h2>${escape_html(`${sale.first_name ?? ""} ${sale.last_name ?? ""} · ${plan_name}`)}</h2>` +
    `<p class="help">${escape_html(localize("Activation enregistrée le", "Activation recorded on"))} ${escape_html(format_date_time(sale.activated_at))}</p></div>` +
    credentials_html(sale, password, expired) +
    `<div class="notice"><i data-lucide="bell"></i><span>${escape_html(team)}</span></div>` +
    `<div class="row wrap"><button type="button" class="btn" data-invoice="${escape_html(sale.id)}"><i data-lucide="download"></i>` +
    `<span>${escape_html(localize("Télécharger la facture PDF", "Download invoice PDF"))}</span></button>` +
    `<button type="button" class="btn secondary" id="another-sale"><i data-lucide="plus"></i>` +
    `<span>${escape_html(localize("Nouvelle vente", "New sale"))}</span></button></div></section>` +
    `<aside class="panel order-summary result-summary"><span class="eyebrow">${escape_html(keep_ltr(sale.invoice_no ?? ""))}</span>` +
    `<strong class="amount">${escape_html(format_money(pricing?.total_cents))}</strong>` +
    `<p class="help">${escape_html(localize("Facture Calvora à", "Calvora invoice to"))} <strong>${escape_html(sale.company_snapshot?.legal_name)}</strong></p>` +
    `<div class="summary-rows">` +
    `<div><span>${escape_html(localize("Votre marge maximale", "Your maximum margin"))}</span>` +
    `<strong>${escape_html(format_money(Number(pricing?.public_cents ?? 0) - Number(pricing?.net_cents ?? 0)))}</strong></div>` +
    `<div><span>${escape_html(localize("Échéance licence", "Licence expires"))}</span>` +
    `<strong>${escape_html(format_date(sale.license_payload?.expiresAt))}</strong></div></div>` +
    `${status_badge(sale.payment_status)}</aside></div>`;
}

/** Replaces the password by "Credentials hidden" and drops the copy button, if it is still shown. */
export function hide_credentials(): void {
  const password = document.getElementById("new-password");
  if (!password) return;
  password.outerHTML = hidden_credentials_html();
  document.getElementById("copy-password")?.remove();
}

function stop_credentials_timer(): void {
  if (sales_state.credentials_timer !== null) clearTimeout(sales_state.credentials_timer);
  sales_state.credentials_timer = null;
}

async function copy_password(): Promise<void> {
  const text = document.getElementById("new-password")?.textContent ?? "";
  try {
    if (!navigator.clipboard || text === "") throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
    show_toast(localize("Mot de passe copié.", "Password copied."));
  } catch {
    show_toast(localize("Sélectionnez le mot de passe pour le copier.", "Select the password to copy it."), true);
  }
}

export function show_activation_result(result: ActivationResult, now: number = Date.now()): void {
  state.current_screen = "activate";
  state.form_dirty = false;
  stop_credentials_timer();
  const content = document.getElementById("content");
  if (!content) return;
  const has_password = typeof result.password === "string" && result.password !== "";
  const until = Date.parse(result.sale?.credential_until ?? "");
  const delay = Number.isNaN(until) ? 0 : until - now;
  content.innerHTML = activation_result_html(result, has_password && delay <= 0);
  if (has_password && delay > 0) {
    sales_state.credentials_timer = setTimeout(() => {
      sales_state.credentials_timer = null;
      hide_credentials();
    }, Math.min(delay, MAX_TIMER_DELAY_MS));
  }
  content.querySelector("#copy-password")?.addEventListener("click", () => void copy_password());
  content.querySelector("#another-sale")?.addEventListener("click", () => {
    state.current_screen = "activate";
    render_screen();
  });
  wire_sale_buttons(content);
  refresh_chrome(content);
}
