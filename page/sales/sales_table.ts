// The sales table (also the dashboard's latest sales) and its empty state.
import { format_date, format_money, keep_ltr, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { sale_kind_label, status_badge, type Catalog, type SaleRecord } from "../core/records";
import { is_admin } from "../core/screens";
import { state } from "../core/state";
import { icon_markup } from "./icon_markup";

function empty_html(): string {
  const activate = is_admin(state.member) ? "" :
    `<button type="button" class="btn secondary" data-go="activate"><span>${escape_html(localize("Activer une licence", "Activate a licence"))}</span>` +
    `<i data-lucide="arrow-right"></i></button>`;
  return `<div class="empty sales-empty"><i data-lucide="receipt-text"></i>` +
    `<h3>${escape_html(localize("Aucune vente enregistrée", "No sales recorded"))}</h3>` +
    `<p>${escape_html(localize("Les activations et les factures apparaîtront dans cet espace.", "Activations and invoices will appear here."))}</p>` +
    `${activate}</div>`;
}

function stacked(bold: string, small: string): string {
  return `<strong>${escape_html(bold)}</strong><small>${escape_html(small)}</small>`;
}

/** The texts every row repeats, resolved once per table. */
interface RowTexts {
  readonly excl_vat: string;
  readonly download: string;
  readonly resume: string;
  readonly in_progress: string;
}

function row_texts(): RowTexts {
  return {
    excl_vat: localize("HT", "excl. VAT"),
    download: escape_html(localize("Télécharger la facture PDF", "Download invoice PDF")),
    resume: escape_html(localize("Reprendre", "Resume")),
    in_progress: localize("Activation en cours", "Activation in progress"),
  };
}

function row_html(sale: SaleRecord, catalog: Catalog | undefined, texts: RowTexts): string {
  const id = escape_html(sale.id);
  const plan = (sale.plan && catalog?.[sale.plan]?.name) ?? "";
  const badge = status_badge(sale.status === "processing" ? "processing" : sale.payment_status);
  const action = sale.status === "active"
    ? `<button type="button" class="icon-btn" data-invoice="${id}" title="${texts.download}" aria-label="${texts.download}">${icon_markup("download")}</button>`
    : `<button type="button" class="btn secondary small" data-resume="${id}">${texts.resume}</button>`;
  const invoice = sale.invoice_no ? keep_ltr(sale.invoice_no) : texts.in_progress;
  return `<tr data-row="${id}">` +
    `<td><button type="button" class="table-link" data-sale="${id}">${stacked(`${sale.first_name ?? ""} ${sale.last_name ?? ""}`, keep_ltr(sale.email ?? ""))}</button></td>` +
    `<td>${stacked(plan, `${sale_kind_label(sale.kind)} · ${format_date(sale.accepted_at)}`)}</td>` +
    `<td>${stacked(format_money(sale.pricing?.net_cents), texts.excl_vat)}</td>` +
    `<td>${stacked(format_money(sale.pricing?.total_cents), invoice)}</td>` +
    `<td>${badge}</td><td class="actions">${action}</td></tr>`;
}

export function sales_table_html(sales: readonly SaleRecord[], catalog: Catalog | undefined = state.catalog): string {
  if (sales.length === 0) return empty_html();
  const texts = row_texts();
  const head = [
    localize("Client", "Customer"), localize("Licence", "Licence"), localize("Prix d’achat", "Purchase price"),
    "Calvora", localize("Paiement", "Payment"), "",
  ].map((label) => `<th>${escape_html(label)}</th>`).join("");
  return `<div class="table-wrap"><table class="sales-table"><thead><tr>${head}</tr></thead>` +
    `<tbody>${sales.map((sale) => row_html(sale, catalog, texts)).join("")}</tbody></table></div>`;
}
