// The review dialog of one reseller company: its details, the registry record, the credit
// limit and the approval form. The dialog keeps the record it was built from: a reload of the
// list behind it changes nothing here, and a status change carries that record's updated_at,
// so the service refuses a decision taken on details that changed since.
import { field_label, format_money, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { refresh_chrome } from "../core/chrome";
import { close_dialog, modal } from "../core/dialog";
import { purchase_price_by_rule } from "../core/pricing";
import { tax_mode_label, type Partner } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { show_error, show_toast } from "../core/toasts";
import { approval_toast, type PartnerUpdateReply } from "./approval_toast";
import { admin_state } from "./state";

export const DEFAULT_CREDIT_LIMIT_CENTS = 300_000;
export const CREDIT_LIMIT_MAX_EUROS = 1_000_000;
export const CREDIT_LIMIT_STEP_EUROS = 100;
const CENTS_PER_EURO = 100;

export function credit_limit_euros(partner: Pick<Partner, "credit_limit_cents">): number {
  const cents = partner.credit_limit_cents;
  return Math.round((typeof cents === "number" && Number.isFinite(cents) ? cents : DEFAULT_CREDIT_LIMIT_CENTS) / CENTS_PER_EURO);
}

/** The limit typed in the field, in cents, or null when it is out of bounds or not a number. */
export function credit_limit_cents_of(raw: string, bad_input = false): number | null {
  if (bad_input) return null;
  const trimmed = raw.trim();
  const value = trimmed === "" ? 0 : Number(trimmed);
  if (!Number.isFinite(value) || value < 0 || value > CREDIT_LIMIT_MAX_EUROS) return null;
  return Math.round(value * CENTS_PER_EURO);
}

function text(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

function details_html(partner: Partner): string {
  const items = Object.entries(partner.profile ?? {})
    .filter(([, value]) => text(value) !== "")
    .map(([key, value]) => `<div class="detail-item"><small>${escape_html(field_label(key))}</small><div>${escape_html(value)}</div></div>`);
  return `<div class="detail-grid">${items.join("")}</div>`;
}

function registry_html(partner: Partner): string {
  const registry = partner.registry ?? {};
  const place = [registry.address, registry.postal_code, registry.city].map(text).filter((part) => part !== "").join(" ");
  const lines = [text(registry.source) || "—", text(registry.legal_name), place, text(registry.tax_number)];
  return `<div class="subtle-card registry-card"><h3>${escape_html(localize("Informations du registre", "Registry record"))}</h3>` +
    lines.map((line) => `<div class="source-data">${escape_html(line)}</div>`).join("") + `</div>`;
}

function credit_html(partner: Partner): string {
  return `<div class="credit-card subtle-card">` +
    `<div class="credit-row between"><span>${escape_html(localize("Encours non confirmé", "Unconfirmed balance"))}</span>` +
    `<strong>${escape_html(format_money(partner.open_cents ?? 0))}</strong></div>` +
    `<div class="credit-row row"><label class="field"><span>${escape_html(localize("Plafond d’encours (€ TTC)", "Credit limit (€ incl. VAT)"))}</span>` +
    `<input id="credit-limit" type="number" min="0" max="${CREDIT_LIMIT_MAX_EUROS}" step="${CREDIT_LIMIT_STEP_EUROS}" value="${credit_limit_euros(partner)}"></label>` +
    `<button type="button" class="btn secondary small" id="save-credit">${escape_html(localize("Enregistrer le plafond", "Save limit"))}</button></div></div>`;
}

/** "Purchase price excl. VAT · <plan> <price> · …", with this partner's own terms. */
export function purchase_line(partner: Pick<Partner, "discount_bps" | "commission_bps">): string {
  let line = `${localize("Prix d’achat", "Purchase price")} ${localize("HT", "excl. VAT")}`;
  for (const [, plan] of Object.entries(state.catalog ?? {})) {
    line += ` · ${plan.name} ${format_money(purchase_price_by_rule(plan.price, partner.discount_bps, partner.commission_bps))}`;
  }
  return line;
}

function approval_html(partner: Partner): string {
  const regime = partner.status === "active" && partner.tax_mode
    ? `<strong>${escape_html(tax_mode_label(partner.tax_mode))}</strong> · `
    : "";
  const demo = partner.status !== "active"
    ? `<p class="help"><i data-lucide="gift"></i> ${escape_html(localize(
      "À la validation, un compte démo Calvora de 30 jours (1 fichier par jour) est créé sur l’e-mail de connexion du revendeur, sauf s’il a déjà une licence.",
      "On approval, a 30-day Calvora demo account (1 file per day) is created on the reseller’s sign-in email, unless it already has a licence.",
    ))}</p>`
    : "";
  return `<form id="partner-approval" class="stack">` +
    `<div class="notice"><i data-lucide="shield-check"></i><span>${regime}${escape_html(localize(
      "TVA déterminée automatiquement : autoliquidation avec un numéro de TVA européen valide, sinon TVA française 20 % ; sans TVA hors UE.",
      "VAT is determined automatically: reverse charge with a valid EU VAT number, otherwise French VAT 20%; no VAT outside the EU.",
    ))}</span></div>` +
    `<p class="help purchase-line">${escape_html(purchase_line(partner))}</p>${demo}` +
    `<label class="check"><input type="checkbox" name="confirmed" required><span>${escape_html(localize(
      "J’ai vérifié le représentant, l’identité de l’entreprise, l’accord commercial et le traitement fiscal applicable.",
      "I have verified the representative, company identity, commercial agreement and applicable tax treatment.",
    ))}</span></label>` +
    `<div class="error" id="partner-error"></div>` +
    `<div class="row"><button type="submit" class="btn">${escape_html(localize("Valider le revendeur", "Approve reseller"))}</button>` +
    `<button type="button" class="btn danger" id="suspend">${escape_html(localize("Suspendre", "Suspend"))}</button></div></form>`;
}

export function review_html(partner: Partner): string {
  return `<div class="panel-head"><h2>${escape_html(partner.profile?.legal_name)}</h2>` +
    `<button type="button" class="icon-btn" id="close-review" aria-label="${escape_html(localize("Fermer", "Close"))}"><i data-lucide="x"></i></button></div>` +
    details_html(partner) + registry_html(partner) + credit_html(partner) + approval_html(partner);
}

function form_buttons(dialog: ParentNode): HTMLButtonElement[] {
  return Array.from(dialog.querySelectorAll<HTMLButtonElement>("#partner-approval button"));
}

export async function set_partner_status(partner: Partner, status: "active" | "suspended"): Promise<void> {
  const dialog = modal();
  if (!dialog) return;
  const buttons = form_buttons(dialog);
  const confirmed = dialog.querySelector<HTMLInputElement>('#partner-approval input[name="confirmed"]')?.checked ?? false;
  for (const button of buttons) button.disabled = true;
  try {
    const reply = await api_request<PartnerUpdateReply>(ROUTES.partners.path, {
      method: "PUT",
      body: { id: partner.user_id, status, confirmed, updated_at: partner.updated_at },
    });
    close_dialog();
    void show_partners_again();
    const toast = approval_toast(reply ?? {});
    show_toast(toast.text, toast.error, true);
  } catch (error) {
    show_error("#partner-error", error);
  } finally {
    for (const button of buttons) button.disabled = false;
  }
}

export async function save_credit_limit(partner: Partner): Promise<void> {
  const dialog = modal();
  const input = dialog?.querySelector<HTMLInputElement>("#credit-limit");
  const button = dialog?.querySelector<HTMLButtonElement>("#save-credit");
  if (!input || !button) return;
  // A number field holding text that is no number reports it as empty: that is no limit of 0.
  const cents = credit_limit_cents_of(input.value, input.validity?.badInput === true);
  if (cents === null) {
    show_error("#partner-error", "Invalid credit limit.");
    return;
  }
  button.disabled = true;
  try {
    const reply = await api_request<{ credit_limit_cents?: number }>(ROUTES.partner_credit.path, {
      method: "PUT",
      body: { id: partner.user_id, credit_limit_cents: cents },
    });
    const stored = typeof reply?.credit_limit_cents === "number" ? reply.credit_limit_cents : cents;
    partner.credit_limit_cents = stored;
    const held = admin_state.partners.find((entry) => entry.user_id === partner.user_id);
    if (held) held.credit_limit_cents = stored;
    show_toast(localize("Plafond mis à jour.", "Limit updated."), false, true);
  } catch (error) {
    show_error("#partner-error", error);
  } finally {
    button.disabled = false;
  }
}

// The list is reloaded after a change; the screen's module hands its drawing in at install
// time so the two files need not import each other.
let show_partners_again: () => Promise<void> = async () => {};

export function set_partners_reload(reload: () => Promise<void>): void {
  show_partners_again = reload;
}

export function open_partner_review(user_id: string): void {
  const partner = admin_state.partners.find((entry) => entry.user_id === user_id);
  const dialog = modal();
  if (!partner || !dialog) return;
  admin_state.review_partner = partner;
  dialog.innerHTML = review_html(partner);
  dialog.querySelector<HTMLButtonElement>("#close-review")?.addEventListener("click", () => close_dialog());
  dialog.querySelector<HTMLButtonElement>("#save-credit")?.addEventListener("click", () => void save_credit_limit(partner));
  const form = dialog.querySelector<HTMLFormElement>("#partner-approval");
  form?.addEventListener("submit", (event) => {
    event.preventDefault();
    void set_partner_status(partner, "active");
  });
  dialog.querySelector<HTMLButtonElement>("#suspend")?.addEventListener("click", () => void set_partner_status(partner, "suspended"));
  refresh_chrome(dialog);
  if (!dialog.open) dialog.showModal();
}
