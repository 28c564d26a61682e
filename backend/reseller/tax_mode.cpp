/*
 * Decides how a reseller's invoices are taxed from its country, its VAT number and what VIES said
 * about it. Country and number are first brought to one spelling, so later comparisons are plain
 * string equality. vat_number_to_check filters out numbers that VIES need not see, and
 * decide_tax_mode uses the same filter, so both agree on which number an answer belongs to.
 */
#include "backend/reseller/tax_mode.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "backend/http/json_reader.h"

namespace calvora::reseller {

namespace {

using http::text_field;

constexpr std::string_view kFrance = "FR";
constexpr std::string_view kViesSourceMark = "VIES";

// The 27 member states by ISO code; Greece's VAT numbers use "EL".
constexpr std::array<std::string_view, 27> kEuCountries{"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI",
                                                        "FR", "DE", "GR", "HU", "IE", "IT", "LV", "LT", "LU",
                                                        "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"};

// Drops whitespace as well as raising case, so " fr " becomes "FR".
std::string upper(std::string_view text) {
  std::string out;
  for (const auto c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

// The registry consulted at registration was VIES and confirmed this very number.
bool registry_confirms(const nlohmann::json& stored, const std::string& number) {
  // The source is searched in capitals for the mark, so "Vies (EU)" counts. The stored number is
  // compacted because number already is.
  const auto source = upper(text_field(stored, "source"));
  return source.find(kViesSourceMark) != std::string::npos &&
         compact_vat_number(text_field(stored, "tax_number")) == number;
}

}  // namespace

bool is_eu_country(std::string_view country) {
  const auto code = upper(country);
  return std::find(kEuCountries.begin(), kEuCountries.end(), code) != kEuCountries.end();
}

std::string vat_prefix_of(std::string_view country) {
  const auto code = upper(country);
  if (!is_eu_country(code)) return {};
  return code == "GR" ? "EL" : code;
}

std::string compact_vat_number(std::string_view vat_number) {
  std::string out;
  for (const auto c : vat_number) {
    if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

std::optional<std::string> vat_number_to_check(std::string_view country, std::string_view vat_number) {
  const auto prefix = vat_prefix_of(country);
  // For Greece the prefix is "EL": "el 123-456-789" becomes "EL123456789" and is returned, while
  // "GR123456789" gives none.
  if (prefix.empty() || prefix == kFrance) return std::nullopt;
  auto number = compact_vat_number(vat_number);
  // A prefix alone is no number.
  if (number.size() <= prefix.size() || !number.starts_with(prefix)) return std::nullopt;
  return number;
}

TaxDecision decide_tax_mode(std::string_view country, std::string_view vat_number, std::optional<bool> vies,
                            const nlohmann::json& stored_registry) {
  if (!is_eu_country(country)) return {kTaxExport};
  const auto number = vat_number_to_check(country, vat_number);
  if (!number) return {kTaxFranceVat};
  // A live answer, even a negative one, outranks the stored record, which is consulted only when
  // vies is empty.
  if (vies) return {*vies ? kTaxReverseCharge : kTaxFranceVat};
  if (registry_confirms(stored_registry, *number)) return {kTaxReverseCharge};
  return {std::nullopt};
}

}  // namespace calvora::reseller
