// The plan card: a display card (dashboard) or a selectable one (activation form), with the
// reseller's purchase price, the maximum resale price and the plan's features.
import { format_money, localize, translate_text } from "../i18n/index";
import { escape_html } from "../html/escape";
import type { Member, PlanRecord, Prices } from "../core/records";
import { member_purchase_price } from "./pricing";

export interface PlanCardContext {
  readonly member: Member | null | undefined;
  readonly prices: Prices | null | undefined;
}

export function plan_card_html(
  code: string,
  plan: PlanRecord | undefined,
  selected: boolean,
  selectable: boolean,
  context: PlanCardContext,
): string {
  const price = member_purchase_price(code, plan?.price, context.member, context.prices);
  const features = Array.isArray(plan?.features) ? plan.features : [];
  const body =
    `<h3 class="plan-name">${escape_html(plan?.name)}</h3>` +
    `<div class="price">${escape_html(format_money(price))} <small>${escape_html(localize("HT", "excl. VAT"))}` +
    ` / ${escape_html(localize("an", "year"))}</small></div>` +
    `<small class="plan-caption">${escape_html(localize("Votre prix d’achat", "Your purchase price"))}</small>` +
    `<span class="resale-cap">${escape_html(localize("Prix de revente maximum", "Maximum resale price"))} · ` +
    `${escape_html(format_money(plan?.price))} ${escape_html(localize("TTC", "incl. VAT"))}</span>` +
    `<ul>${features.map((feature) => `<li><i data-lucide="check"></i><span>${escape_html(translate_text(feature))}</span></li>`).join("")}</ul>`;
  const classes = selected ? "plan selected" : "plan";
  if (!selectable) return `<div class="${classes}" data-plan="${escape_html(code)}">${body}</div>`;
  return `<label class="${classes}" data-plan="${escape_html(code)}">` +
    `<input type="radio" name="plan" value="${escape_html(code)}"${selected ? " checked" : ""}>${body}</label>`;
}
