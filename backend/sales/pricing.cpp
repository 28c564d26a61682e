/*
 * Turns a public price and a reseller's terms into the amounts of a sale, rounding to whole cents
 * at each step, so that net and VAT add up exactly to the total.
 */
#include "backend/sales/pricing.h"

#include "backend/reseller/catalog.h"
#include "backend/sales/sales_settings.h"

namespace calvora::sales {

namespace {

constexpr std::int64_t kBpsScale = 10000;

// Nearest whole cent, halves upward (every amount here is non-negative).
std::int64_t round_div(std::int64_t numerator, std::int64_t denominator) {
  // Adds half the denominator before truncating, with both sides doubled so that an odd
  // denominator stays exact: 4125000 / 10000 = 412.5 gives 413.
  return (2 * numerator + denominator) / (2 * denominator);
}

}  // namespace

Pricing price_sale(std::int64_t public_cents, const PricingTerms& terms) {
  Pricing pricing;
  pricing.public_cents = public_cents;
  // 10/12 takes out the 20 % VAT: 9900 becomes 8250.
  pricing.public_excl_vat_cents = round_div(public_cents * 10, 12);
  pricing.tax_mode = terms.tax_mode;
  pricing.volume_bonus_bps = terms.volume_bonus_bps;
  pricing.volume_cents = round_div(pricing.public_excl_vat_cents * terms.volume_bonus_bps, kBpsScale);
  const auto before_volume = reseller::purchase_price_cents(public_cents, terms.discount_bps, terms.commission_bps);
  // The bonus is reckoned on the price without VAT and cannot push the net below zero.
  pricing.net_cents = std::max<std::int64_t>(0, before_volume - pricing.volume_cents);
  pricing.vat_cents = terms.tax_mode == kTaxFranceVat ? round_div(pricing.net_cents * kVatBps, kBpsScale) : 0;
  pricing.total_cents = pricing.net_cents + pricing.vat_cents;
  return pricing;
}

nlohmann::json pricing_json(const Pricing& p) {
  return {{"total_cents", p.total_cents},
          {"public_cents", p.public_cents},
          {"public_excl_vat_cents", p.public_excl_vat_cents},
          {"net_cents", p.net_cents},
          {"vat_cents", p.vat_cents},
          {"volume_bonus_bps", p.volume_bonus_bps},
          {"volume_cents", p.volume_cents},
          {"tax_mode", p.tax_mode},
          {"cap_basis", p.cap_basis}};
}

}  // namespace calvora::sales
