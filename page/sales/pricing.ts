// The money rules the page computes itself: the display purchase price of a plan, the maximum
// margin of a quote, the credit-limit rule that holds an activation back and the text of the
// transfer amount. Every amount that is paid or invoiced comes ready-made from the service.
import type { Member, Prices, PricingRecord, QuoteRecord } from "../core/records";

const BPS_WHOLE = 10_000;
/** The public price carries 20 % VAT: excluding it is × 10 / 12. */
const VAT_INCLUDED_NUMERATOR = 10;
const VAT_INCLUDED_DENOMINATOR = 12;
const CENTS_PER_EURO = 100;

/** Nearest whole cent, halves upward (also for negative values: −0.5 goes to 0). */
export function round_half_up(value: number): number {
  return Math.floor(value + 0.5);
}

/** The programme's terms applied to a public price P (cents, VAT included). */
export function purchase_price_rule(public_cents: number, discount_bps: number, commission_bps: number): number {
  const excl_vat = round_half_up((public_cents * VAT_INCLUDED_NUMERATOR) / VAT_INCLUDED_DENOMINATOR);
  const discounted = round_half_up((excl_vat * (BPS_WHOLE - discount_bps)) / BPS_WHOLE);
  return discounted - round_half_up((discounted * commission_bps) / BPS_WHOLE);
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/**
 * The purchase price of a plan for a reseller record. The signed-in member's own price from
 * "/me" wins when it is a finite number (0 included); a partner record always uses the rule.
 */
export function purchase_price(
  plan_public_cents: unknown,
  reseller: Pick<Member, "discount_bps" | "commission_bps"> | null | undefined,
  server_price?: unknown,
): number {
  if (finite(server_price)) return server_price;
  const price = finite(plan_public_cents) ? plan_public_cents : 0;
  const discount = finite(reseller?.discount_bps) ? reseller.discount_bps : 0;
  const commission = finite(reseller?.commission_bps) ? reseller.commission_bps : 0;
  return purchase_price_rule(price, discount, commission);
}

/** The member's price of a plan: prices[code] when finite, else the rule. */
export function member_purchase_price(
  code: string,
  plan_public_cents: unknown,
  member: Member | null | undefined,
  prices: Prices | null | undefined,
): number {
  return purchase_price(plan_public_cents, member, prices?.[code]);
}

const cents = (value: unknown): number => (finite(value) ? value : 0);

/** Public price excluding VAT (the public price when the service sent none) minus the purchase price. */
export function quote_margin_cents(pricing: Partial<PricingRecord> | null | undefined): number {
  const public_excl = pricing?.public_excl_vat_cents;
  const base = public_excl === null || public_excl === undefined ? pricing?.public_cents : public_excl;
  return cents(base) - cents(pricing?.net_cents);
}

/** Open transfers above zero that, with this amount, would pass the ceiling. */
export function credit_limit_reached(quote: QuoteRecord | null | undefined): boolean {
  const credit = quote?.credit;
  if (!credit) return false;
  const open = cents(credit.open_cents);
  return open > 0 && open + cents(quote?.pricing?.total_cents) > cents(credit.limit_cents);
}

/** 123456 cents → "1234.56": two decimals, "." as the point, no grouping. */
export function transfer_amount_text(quote: QuoteRecord | null | undefined): string {
  const total = cents(quote?.pricing?.total_cents);
  const sign = total < 0 ? "-" : "";
  const magnitude = Math.abs(Math.trunc(total));
  const euros = Math.floor(magnitude / CENTS_PER_EURO);
  const rest = String(magnitude % CENTS_PER_EURO).padStart(2, "0");
  return `${sign}${euros}.${rest}`;
}
