// The activation form (`activate`): customer and licence, the transfer and its receipt, the
// declaration, and the order summary. Drawing it draws a new activation id; every input
// marks the form dirty, unticks the declaration and, for the sale type, plan and e-mail,
// drops the quote and asks again 650 ms after the last change.
import { current_language, localize, translate_text } from "../i18n/index";
import { escape_html } from "../html/escape";
import { refresh_chrome } from "../core/chrome";
import { page_header } from "../core/page_header";
import { state } from "../core/state";
import { plan_card_html } from "./plan_card";
import { credit_limit_reached } from "./pricing";
import { request_quote } from "./quote";
import { RECEIPT_ACCEPT } from "./receipt";
import { sales_state } from "./state";
import { on_receipt_dropped, upload_proof } from "./proof_upload";

export const ACTIVATION_FORM_ID = "activation";
export const QUOTE_DEBOUNCE_MS = 650;
export const NAME_MAX_LENGTH = 80;
export const EMAIL_MAX_LENGTH = 254;

/** The fields whose change asks for a new quote. */
const QUOTE_FIELDS: ReadonlySet<string> = new Set(["kind", "plan", "email"]);

export function activation_form(): HTMLFormElement | null {
  const form = document.getElementById(ACTIVATION_FORM_ID);
  return form instanceof HTMLFormElement ? form : null;
}

/** The local calendar date, as a date input gives it. */
export function today_iso(now: Date = new Date()): string {
  const month = String(now.getMonth() + 1).padStart(2, "0");
  const day = String(now.getDate()).padStart(2, "0");
  return `${now.getFullYear()}-${month}-${day}`;
}

function new_activation_id(): string {
  return crypto.randomUUID();
}

function declaration_text(): string {
  const declaration = state.declaration;
  const own = declaration?.[current_language()];
  if (typeof own === "string" && own !== "") return own;
  return translate_text(declaration?.en ?? "");
}

function declaration_sources(): string {
  const sources = Array.isArray(state.declaration?.sources) ? state.declaration.sources : [];
  return sources
    .map((_, index) => index === 0
      ? localize("Code civil français · art. 1231-1", "French Civil Code · Art. 1231-1")
      : localize("Code pénal français · art. 441-1", "French Criminal Code · Art. 441-1"))
    .join(" · ");
}

const field = (label: string, control: string, wide = false): string =>
  `<label class="field${wide ? " span2" : ""}"><span>${escape_html(label)}</span>${control}</label>`;

function panel_head(step: string, eyebrow: string, heading: string, icon: string): string {
  return `<div class="panel-head"><div><span class="eyebrow accent">${escape_html(`${step} · ${eyebrow}`)}</span>` +
    `<h2>${escape_html(heading)}</h2></div><i data-lucide="${icon}"></i></div>`;
}

function customer_panel(): string {
  const plans = Object.entries(state.catalog ?? {});
  const cards = plans
    .map(([code, plan], index) => plan_card_html(code, plan, index === 0, true, { member: state.member, prices: state.prices }))
    .join("");
  return `<section class="panel activation-step">` +
    panel_head("01", localize("CLIENT & LICENCE", "CUSTOMER & LICENCE"), localize("Informations du client", "Customer details"), "key-round") +
    `<div class="grid2">` +
    field(localize("Type de vente", "Sale type"),
      `<select id="kind" name="kind">` +
      `<option value="new">${escape_html(localize("Nouvelle licence · 12 mois", "New licence · 12 months"))}</option>` +
      `<option value="renewal">${escape_html(localize("Renouvellement · 12 mois", "Renewal · 12 months"))}</option>` +
      `<option value="upgrade">${escape_html(localize("Montée en gamme · différence de prix", "Upgrade · price difference"))}</option>` +
      `</select>`, true) +
    field(localize("Prénom du client", "Customer first name"),
      `<input id="first_name" name="first_name" type="text" required maxlength="${NAME_MAX_LENGTH}" autocomplete="off">`) +
    field(localize("Nom du client", "Customer last name"),
      `<input id="last_name" name="last_name" type="text" required maxlength="${NAME_MAX_LENGTH}" autocomplete="off">`) +
    field(localize("E-mail du compte Calvora", "Calvora account email"),
      `<input id="email" name="email" type="email" required maxlength="${EMAIL_MAX_LENGTH}" placeholder="client@example.com" autocomplete="off">`, true) +
    `</div><div class="grid3 plans">${cards}</div>` +
    `<p class="help">${escape_html(localize(
      "Pour une montée en gamme, la date d’expiration actuelle est conservée. Un renouvellement ajoute 12 mois à l’échéance si elle est encore à venir.",
      "Upgrades keep the current expiry date. Renewals add 12 months to the existing expiry when it is still in the future.",
    ))}</p></section>`;
}

function transfer_panel(): string {
  const today = today_iso();
  return `<section class="panel activation-step">` +
    panel_head("02", localize("VIREMENT CALVORA", "TRANSFER TO CALVORA"), localize("Joindre votre preuve de virement", "Attach your transfer receipt"), "upload-cloud") +
    `<div class="notice amber"><i data-lucide="shield-check"></i><span>${escape_html(localize(
      "Effectuez le virement au compte bancaire communiqué par Calvora. Joignez un justificatif correspondant au montant affiché. L’activation précède le rapprochement bancaire.",
      "Transfer the displayed amount to the bank account provided by Calvora. Attach the matching receipt. Activation takes place before bank reconciliation.",
    ))}</span></div>` +
    `<div class="grid2">` +
    field(localize("Montant viré à Calvora · EUR", "Amount transferred to Calvora · EUR"),
      `<input id="transfer_amount" name="transfer_amount" type="text" readonly tabindex="-1" placeholder="—">`) +
    field(localize("Date du virement", "Transfer date"),
      `<input id="transfer_date" name="transfer_date" type="date" required value="${today}" max="${today}">`) +
    `</div>` +
    `<div class="drop-zone" id="drop-zone"><i data-lucide="upload-cloud"></i>` +
    `<strong>${escape_html(localize("Déposer votre justificatif ici", "Drop your receipt here"))}</strong>` +
    `<small>${escape_html(localize("PDF, PNG, JPG · 10 Mo maximum", "PDF, PNG, JPG · maximum 10 MB"))}</small>` +
    `<span class="btn secondary small">${escape_html(localize("Choisir un fichier", "Choose a file"))}</span>` +
    `<input id="proof-file" name="proof-file" type="file" accept="${RECEIPT_ACCEPT}" ` +
    `aria-label="${escape_html(localize("Choisir un fichier", "Choose a file"))}"></div>` +
    `<div class="file-status" id="file-status" role="status"></div></section>`;
}

function declaration_panel(): string {
  return `<section class="panel activation-step">` +
    panel_head("03", localize("ATTESTATION & ACTIVATION", "DECLARATION & ACTIVATION"), localize("Confirmer cette vente", "Confirm this sale"), "shield-check") +
    // The text scrolls within its card: the card takes the focus so that the keys scroll it too.
    `<div class="subtle-card source-data declaration-text" tabindex="0" role="region" ` +
    `aria-label="${escape_html(localize("Confirmer cette vente", "Confirm this sale"))}">${escape_html(declaration_text())}` +
    `<small class="declaration-sources">${escape_html(declaration_sources())}</small></div>` +
    `<label class="check"><input type="checkbox" id="attested" name="attested" required>` +
    `<span>${escape_html(localize(
      "J’atteste l’exactitude de cette vente et du justificatif. Je comprends que l’équipe Calvora sera avertie lors de l’activation.",
      "I certify this sale and receipt are accurate. I understand that the Calvora team will be notified upon activation.",
    ))}</span></label>` +
    `<div class="error" id="activation-error" role="alert"></div>` +
    `<button type="submit" id="activate-button" class="btn big full" disabled>${activate_button_content()}</button>` +
    `<p class="help">${escape_html(localize("La facture du client final reste établie par votre entreprise.", "Your company issues the end-customer invoice."))}</p>` +
    `</section>`;
}

export function activate_button_content(): string {
  return `<i data-lucide="key-round"></i><span>${escape_html(localize("Activer la licence", "Activate licence"))}</span>`;
}

export function quote_placeholder_html(): string {
  return `<strong class="amount">—</strong><p class="help">${escape_html(localize(
    "Saisissez l’e-mail du client pour calculer le montant exact.",
    "Enter the customer email to calculate the exact amount.",
  ))}</p>`;
}

function summary_panel(): string {
  return `<aside class="panel order-summary">` +
    `<span class="eyebrow">${escape_html(localize("RÉCAPITULATIF", "ORDER SUMMARY"))}</span>` +
    `<h2>${escape_html(localize("À reverser à Calvora", "Payable to Calvora"))}</h2>` +
    `<div id="quote-output" class="quote-output">${quote_placeholder_html()}</div><hr>` +
    `<p class="help with-icon"><i data-lucide="shield-check"></i><span>${escape_html(localize(
      "Prix d’achat prévus dans votre accord revendeur.", "Purchase prices under your reseller agreement."))}</span></p></aside>`;
}

export function activation_screen_html(): string {
  return page_header(
      localize("Activer une licence", "Activate a licence"),
      localize("Renseignez le client, la licence et le virement correspondant.", "Enter the customer, licence and matching transfer details."),
    ) +
    `<form id="${ACTIVATION_FORM_ID}" class="activation-layout" data-screen="activate" novalidate>` +
    `<div class="activation-steps">${customer_panel()}${transfer_panel()}${declaration_panel()}</div>` +
    `${summary_panel()}</form>`;
}

function declaration_box(form: ParentNode = document): HTMLInputElement | null {
  return form.querySelector<HTMLInputElement>("#attested");
}

/** The declaration box and the button follow the form's state; without the form nothing happens. */
export function update_activate_button(): void {
  const form = activation_form();
  if (!form) return;
  const box = declaration_box(form);
  const button = form.querySelector<HTMLButtonElement>("#activate-button");
  const blocked = state.activation_in_progress || !navigator.onLine || sales_state.current_quote === null ||
    sales_state.uploaded_proof === null || credit_limit_reached(sales_state.current_quote);
  if (box) box.disabled = blocked;
  if (button) button.disabled = blocked || !box?.checked;
}

export function untick_declaration(): void {
  const box = declaration_box();
  if (box) box.checked = false;
}

function select_chosen_plan(form: HTMLFormElement): void {
  for (const card of Array.from(form.querySelectorAll<HTMLElement>("label.plan"))) {
    const radio = card.querySelector<HTMLInputElement>('input[name="plan"]');
    card.classList.toggle("selected", radio?.checked === true);
  }
}

function restart_quote_timer(): void {
  if (sales_state.debounce_timer !== null) clearTimeout(sales_state.debounce_timer);
  sales_state.debounce_timer = setTimeout(() => {
    sales_state.debounce_timer = null;
    void request_quote();
  }, QUOTE_DEBOUNCE_MS);
}

function on_form_input(form: HTMLFormElement, event: Event): void {
  const target = event.target as HTMLInputElement | HTMLSelectElement | null;
  state.form_dirty = true;
  if (target?.id !== "attested") untick_declaration();
  if (target && QUOTE_FIELDS.has(target.name)) {
    sales_state.current_quote = null;
    const amount = form.querySelector<HTMLInputElement>("#transfer_amount");
    if (amount) amount.value = "";
    sales_state.quote_seq += 1;
    restart_quote_timer();
    select_chosen_plan(form);
  }
  update_activate_button();
}

function wire_drop_zone(zone: HTMLElement): void {
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("drag");
  });
  zone.addEventListener("dragenter", () => zone.classList.add("drag"));
  zone.addEventListener("dragleave", () => zone.classList.remove("drag"));
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    zone.classList.remove("drag");
    on_receipt_dropped(event.dataTransfer?.files?.[0] ?? null);
  });
}

/** Draws a fresh form: a new activation id, no quote, no receipt, and nothing unsaved yet. */
export function render_activation_form(content: HTMLElement, submit: (form: HTMLFormElement) => void): void {
  if (sales_state.debounce_timer !== null) clearTimeout(sales_state.debounce_timer);
  sales_state.debounce_timer = null;
  sales_state.activation_id = new_activation_id();
  sales_state.current_quote = null;
  sales_state.uploaded_proof = null;
  sales_state.quote_seq += 1;
  sales_state.proof_seq += 1;
  state.form_dirty = false;

  content.innerHTML = activation_screen_html();
  const form = activation_form();
  if (!form) return;
  form.addEventListener("input", (event) => on_form_input(form, event));
  form.querySelector<HTMLInputElement>("#proof-file")?.addEventListener("change", (event) => {
    const input = event.target as HTMLInputElement;
    void upload_proof(input.files?.[0] ?? null);
  });
  const zone = form.querySelector<HTMLElement>("#drop-zone");
  if (zone) wire_drop_zone(zone);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    submit(form);
  });
  update_activate_button();
  refresh_chrome(content);
}
