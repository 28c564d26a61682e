// The amounts of a sale: the purchase price rule, the volume rate, VAT by the
// reseller's tax treatment. Pure arithmetic on integer cents.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace calvora::sales {

inline constexpr const char* kTaxFranceVat = "france_vat";
inline constexpr const char* kCapBasisInclVat = "incl_vat";

struct PricingTerms {
  std::int64_t discount_bps = 0;
  std::int64_t commission_bps = 0;
  std::string tax_mode;               // "reverse_charge", "france_vat" or "export"
  std::int64_t volume_bonus_bps = 0;  // 0 when the volume rate does not apply
};

struct Pricing {
  std::int64_t total_cents = 0;
  std::int64_t public_cents = 0;
  std::int64_t public_excl_vat_cents = 0;
  std::int64_t net_cents = 0;
  std::int64_t vat_cents = 0;
  std::int64_t volume_bonus_bps = 0;
  std::int64_t volume_cents = 0;
  std::string tax_mode;
  std::string cap_basis = kCapBasisInclVat;
};

// public_cents: the public price including 20 % VAT (for an upgrade, the
// difference between the two plans' prices).
Pricing price_sale(std::int64_t public_cents, const PricingTerms& terms);

nlohmann::json pricing_json(const Pricing& pricing);

}  // namespace calvora::sales
