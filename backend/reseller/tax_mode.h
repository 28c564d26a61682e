// The VAT treatment of a reseller's invoices, fixed when Calvora approves it:
//   "export"          the company is outside the EU
//   "france_vat"      a French company, or an EU company without a VAT number VIES confirms
//   "reverse_charge"  an EU company outside France whose VAT number VIES confirms
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvora::reseller {

inline constexpr const char* kTaxReverseCharge = "reverse_charge";
inline constexpr const char* kTaxFranceVat = "france_vat";
inline constexpr const char* kTaxExport = "export";

// Country codes as companies type them ("fr", "GR").
bool is_eu_country(std::string_view country);

// The prefix VAT numbers of that EU country carry ("EL" for Greece), or "" outside the EU.
std::string vat_prefix_of(std::string_view country);

// The VAT number without spaces, dots or hyphens, in capitals.
std::string compact_vat_number(std::string_view vat_number);

// What the decision needs to ask VIES: the compacted number when the company
// is in the EU outside France and its number carries its country's prefix.
std::optional<std::string> vat_number_to_check(std::string_view country, std::string_view vat_number);

struct TaxDecision {
  std::optional<std::string> tax_mode;  // none: VIES must be asked again later
};

// vies: VIES's answer for vat_number_to_check (none when it was not asked or
// did not answer). stored_registry: the registry record kept at registration;
// a VIES answer recorded there for the same number stands in for a silent VIES.
TaxDecision decide_tax_mode(std::string_view country, std::string_view vat_number, std::optional<bool> vies,
                            const nlohmann::json& stored_registry);

}  // namespace calvora::reseller
