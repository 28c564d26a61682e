// The figures strip over all sales visible to the member (sales_summary): activated licences,
// maximum margin, purchases excluding VAT and Calvora's invoices with the transfers to reconcile.
import { fill, format_count, format_money, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import type { SalesSummary } from "../core/records";
import { is_admin } from "../core/screens";
import { state } from "../core/state";
import { icon_markup } from "./icon_markup";

const number_or_zero = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** margin_cents when the service sent one (0 included), else public minus purchases. */
export function summary_margin_cents(summary: SalesSummary): number {
  const margin = summary.margin_cents;
  if (margin !== null && margin !== undefined) return number_or_zero(margin);
  return number_or_zero(summary.public_cents) - number_or_zero(summary.net_cents);
}

function cell(label: string, icon: string, value: string, caption: string, name: string, unit = ""): string {
  const suffix = unit === "" ? "" : ` <span class="kpi-unit">${escape_html(unit)}</span>`;
  return `<div class="kpi" data-kpi="${name}"><div class="kpi-top"><span>${escape_html(label)}</span>${icon_markup(icon)}</div>` +
    `<strong>${escape_html(value)}${suffix}</strong><small>${escape_html(caption)}</small></div>`;
}

export function figures_html(summary: SalesSummary = state.sales_summary ?? {}): string {
  const count = Math.trunc(number_or_zero(summary.sales));
  const margin_label = is_admin(state.member)
    ? localize("Marge maximale des revendeurs", "Resellers’ maximum margin")
    : localize("Votre marge maximale", "Your maximum margin");
  return `<div class="kpis">` +
    cell(localize("Licences activées", "Activated licences"), "key-round", format_count(count),
      localize("Toutes les ventes enregistrées", "All recorded sales"), "sales") +
    cell(margin_label, "trending-up", format_money(summary_margin_cents(summary)),
      localize("Si revendues au prix public", "If resold at the public price"), "margin", localize("HT", "excl. VAT")) +
    cell(localize("Achats HT", "Purchases excl. VAT"), "wallet", format_money(summary.net_cents),
      localize("Après remise partenaire", "After partner discount"), "net") +
    cell(localize("Facturation Calvora", "Calvora invoices"), "receipt-text", format_money(summary.calvora_cents),
      fill(localize("Virements à rapprocher : {n}", "Payments to reconcile: {n}"), { n: Math.trunc(number_or_zero(summary.unreconciled)) }),
      "calvora") +
    `</div>`;
}
