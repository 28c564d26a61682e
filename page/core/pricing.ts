// The display purchase price of a plan for a reseller's terms: the public price (VAT included)
// without its 20 % VAT, less the discount, less the commission, each step rounded to the cent
// with halves upward. The service's amounts stay the authority for anything paid or invoiced.
export const BPS_WHOLE = 10_000;

const round_half_up = (value: number): number => Math.floor(value + 0.5);

function bps_of(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export function purchase_price_by_rule(public_cents: unknown, discount_bps: unknown, commission_bps: unknown): number {
  const price = typeof public_cents === "number" && Number.isFinite(public_cents) ? public_cents : 0;
  const excl_vat = round_half_up((price * 10) / 12);
  const discounted = round_half_up((excl_vat * (BPS_WHOLE - bps_of(discount_bps))) / BPS_WHOLE);
  return discounted - round_half_up((discounted * bps_of(commission_bps)) / BPS_WHOLE);
}
