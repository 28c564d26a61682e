// The money lines of a quote in the activation form's order summary.
import { format_date_time, format_money, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { cap_basis_label, type Catalog, type QuoteRecord } from "../core/records";
import { credit_limit_reached, quote_margin_cents } from "./pricing";

const MINUS_SIGN = "\u2212";

function line(label: string, amount: string, name: string): string {
  return `<div data-line="${name}"><span>${escape_html(label)}</span><strong>${escape_html(amount)}</strong></div>`;
}

export function quote_money_lines_html(quote: QuoteRecord, catalog: Catalog | undefined): string {
  const pricing = quote.pricing ?? ({} as QuoteRecord["pricing"]);
  const excl = localize("HT", "excl. VAT");
  let html =
    `<div class="quote-total"><strong class="amount" data-line="total">${escape_html(format_money(pricing.total_cents))}</strong>` +
    `<small>${escape_html(localize("Montant du virement", "Transfer amount"))}</small></div>` +
    `<div class="summary-rows">` +
    line(localize("Prix de revente maximum", "Maximum resale price"),
      `${format_money(pricing.public_cents)} ${cap_basis_label(pricing)}`, "public") +
    line(`${localize("Votre prix d’achat", "Your purchase price")} ${excl}`, format_money(pricing.net_cents), "net");
  if (Number(pricing.volume_bonus_bps) > 0) {
    html += line(localize("Tarif volume (dès la 5e licence du trimestre)", "Volume rate (from the 5th licence in the quarter)"),
      MINUS_SIGN + format_money(pricing.volume_cents), "volume");
  }
  html += line(`${localize("Votre marge maximale", "Your maximum margin")} ${excl}`,
    format_money(quote_margin_cents(pricing)), "margin");
  html += line(pricing.tax_mode === "reverse_charge" ? localize("TVA · autoliquidation", "VAT · reverse charge") : localize("TVA", "VAT"),
    format_money(pricing.vat_cents), "vat");
  html += `</div>`;
  if (quote.previous) {
    html += `<div class="subtle-card" data-line="previous">` +
      `<span>${escape_html(localize("Licence actuelle", "Current licence"))}: ${escape_html(catalog?.[quote.previous]?.name ?? "")}</span><br>` +
      `<span>${escape_html(localize("Échéance actuelle", "Current expiry"))}: ${escape_html(format_date_time(quote.expires_at))}</span></div>`;
  }
  if (quote.credit) {
    html += `<div class="summary-rows credit-card">` +
      line(localize("Virements non confirmés", "Unconfirmed transfers"),
        `${format_money(quote.credit.open_cents)} / ${format_money(quote.credit.limit_cents)}`, "credit") + `</div>`;
  }
  if (credit_limit_reached(quote)) {
    html += `<div class="notice amber" data-line="credit-limit"><i data-lucide="alert-triangle"></i><span>${escape_html(localize(
      "Plafond d’encours atteint : attendez que Calvora confirme vos virements en attente.",
      "Credit limit reached: wait until Calvora confirms your pending transfers.",
    ))}</span></div>`;
  }
  return html;
}
