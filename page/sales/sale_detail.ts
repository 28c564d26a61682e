// The sale detail in the page's dialog: the sale's facts, its states, a recorded error, the
// transfer receipt, the invoice or resume button, the recorded declaration and, for
// administrators on active sales, the bank-reconciliation decision (PUT "/payment").
import { format_date_time, format_money, keep_ltr, localize, translate_error, translate_text } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { save_to_disk } from "../core/bridge";
import { refresh_chrome } from "../core/chrome";
import { close_dialog, modal } from "../core/dialog";
import { load_sales } from "../core/loading";
import { render_screen } from "../core/navigation";
import { cap_basis_label, sale_kind_label, status_badge, type SaleRecord } from "../core/records";
import { ROUTES } from "../core/routes";
import { is_admin } from "../core/screens";
import { state } from "../core/state";
import { error_message, show_toast } from "../core/toasts";
import { receipt_file_name } from "./receipt";
import { sales_state } from "./state";
import { wire_sale_buttons } from "./sale_buttons";

export type PaymentDecision = "received" | "disputed";

function item(label: string, value: string, name: string): string {
  return `<div class="detail-item" data-item="${name}"><small>${escape_html(label)}</small><strong>${escape_html(value)}</strong></div>`;
}

export function sale_detail_html(sale: SaleRecord): string {
  const id = escape_html(sale.id);
  const plan = (sale.plan && state.catalog?.[sale.plan]?.name) ?? "";
  const pricing = sale.pricing;
  let grid =
    item(localize("Compte client", "Customer account"), keep_ltr(sale.email ?? ""), "email") +
    item(localize("Licence", "Licence"), `${plan} · ${sale_kind_label(sale.kind)}`, "licence") +
    item(localize("Revendeur facturé", "Billed reseller"), sale.company_snapshot?.legal_name ?? "", "reseller") +
    item(localize("Activation", "Activation"), format_date_time(sale.activated_at), "activation") +
    item(localize("Prix de revente maximum", "Maximum resale price"), `${format_money(pricing?.public_cents)} ${cap_basis_label(pricing)}`, "public") +
    item(localize("Prix d’achat", "Purchase price"), format_money(pricing?.net_cents), "net") +
    item(localize("Total Calvora", "Calvora total"), format_money(pricing?.total_cents), "total");
  if (sale.transfer?.reference) grid += item(localize("Référence du virement", "Transfer reference"), keep_ltr(sale.transfer.reference), "reference");
  grid +=
    item(localize("Date du virement", "Transfer date"), sale.transfer?.date ?? "", "transfer-date") +
    item(localize("Expiration de la licence", "Licence expiry"), format_date_time(sale.license_payload?.expiresAt), "expiry");

  const active = sale.status === "active";
  const action = active
    ? `<button type="button" class="btn small" data-invoice="${id}"><i data-lucide="download"></i><span>${escape_html(localize("Facture PDF", "PDF invoice"))}</span></button>`
    : `<button type="button" class="btn small" data-resume="${id}"><span>${escape_html(localize("Reprendre", "Resume"))}</span></button>`;
  let html =
    `<div class="panel-head"><div><span class="eyebrow">${escape_html(keep_ltr(sale.invoice_no || sale.id))}</span>` +
    `<h2>${escape_html(`${sale.first_name ?? ""} ${sale.last_name ?? ""}`)}</h2></div>` +
    `<button type="button" class="icon-btn" id="close-detail" aria-label="${escape_html(localize("Fermer", "Close"))}"><i data-lucide="x"></i></button></div>` +
    `<div class="detail-grid">${grid}</div>` +
    `<div class="row detail-states">${status_badge(sale.payment_status)}${status_badge(sale.status)}</div>`;
  if (sale.last_error) html += `<div class="error">${escape_html(translate_error(sale.last_error))}</div>`;
  html +=
    `<div class="row wrap detail-actions"><button type="button" class="btn secondary small" id="download-proof"><i data-lucide="file-text"></i>` +
    `<span>${escape_html(localize("Justificatif de virement", "Transfer receipt"))}</span></button>${action}</div>` +
    `<details class="subtle-card declaration-record"><summary>${escape_html(`${localize("Attestation enregistrée", "Recorded declaration")} · ${format_date_time(sale.accepted_at)}`)}</summary>` +
    `<p class="source-data">${escape_html(translate_text(sale.declaration?.text ?? ""))}</p></details>`;
  if (is_admin(state.member) && active) {
    html += `<hr><div class="reconciliation"><h3>${escape_html(localize("Rapprochement bancaire", "Bank reconciliation"))}</h3>` +
      `<p class="help">${escape_html(localize(
        "Confirmez la réception effective sur le compte Calvora après vérification du relevé bancaire.",
        "Confirm actual receipt in the Calvora bank account after checking the bank statement.",
      ))}</p><div class="row wrap">` +
      `<button type="button" class="btn small" data-payment="received">${escape_html(localize("Virement reçu", "Payment received"))}</button>` +
      `<button type="button" class="btn secondary small" data-payment="disputed">${escape_html(localize("Signaler un écart", "Flag discrepancy"))}</button>` +
      `</div></div>`;
  }
  return `<div class="sale-detail" data-sale-detail="${id}">${html}</div>`;
}

export async function download_transfer_receipt(sale: SaleRecord): Promise<void> {
  try {
    const bytes = await api_request(ROUTES.proof_file.path + encodeURIComponent(sale.proof_id ?? ""), { binary: true });
    await save_to_disk(receipt_file_name(sale.id, bytes), bytes);
  } catch (error) {
    show_toast(error_message(error), true);
  }
}

export async function record_payment_decision(sale: SaleRecord, decision: PaymentDecision, button: HTMLButtonElement): Promise<void> {
  button.disabled = true;
  try {
    await api_request(ROUTES.payment.path, { method: "PUT", body: { id: sale.id, status: decision } });
    await load_sales();
    close_dialog();
    render_screen();
    show_toast(localize("Paiement mis à jour.", "Payment updated."));
  } catch (error) {
    show_toast(error_message(error), true);
    button.disabled = false;
  }
}

function fill_dialog(dialog: HTMLDialogElement, sale: SaleRecord): void {
  dialog.innerHTML = sale_detail_html(sale);
  dialog.querySelector("#close-detail")?.addEventListener("click", () => close_dialog());
  dialog.querySelector("#download-proof")?.addEventListener("click", () => void download_transfer_receipt(sale));
  for (const button of Array.from(dialog.querySelectorAll<HTMLButtonElement>("[data-payment]"))) {
    button.addEventListener("click", () => void record_payment_decision(sale, button.dataset["payment"] as PaymentDecision, button));
  }
  wire_sale_buttons(dialog);
  refresh_chrome(dialog);
}

/** Only a sale of the loaded page opens; any other id does nothing. */
export function open_sale_detail(sale_id: string): void {
  const sale = state.sales.find((candidate) => candidate.id === sale_id);
  const dialog = modal();
  if (!sale || !dialog) return;
  sales_state.open_sale_id = sale.id;
  fill_dialog(dialog, sale);
  if (!dialog.open) dialog.showModal();
}

/** The live refresh's redraw: the open dialog again, when its sale is still on the loaded page. */
export function redraw_sale_detail(): void {
  const dialog = modal();
  const id = sales_state.open_sale_id;
  if (!dialog?.open || id === null) return;
  const sale = state.sales.find((candidate) => candidate.id === id);
  if (sale) fill_dialog(dialog, sale);
}
