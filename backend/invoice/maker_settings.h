// The maker's own details as printed on every invoice it issues: name,
// address, VAT number, registration, e-mail and bank account. Read from
// CALVORA_MAKER_* with defaults that describe a development maker.
//
//   CALVORA_MAKER_NAME          legal name
//   CALVORA_MAKER_ADDRESS       address lines separated by "|"
//   CALVORA_MAKER_COUNTRY       ISO 3166 alpha-2, upper case
//   CALVORA_MAKER_VAT_NUMBER    intra-EU VAT number
//   CALVORA_MAKER_REGISTRATION  company registration
//   CALVORA_MAKER_EMAIL         billing e-mail
//   CALVORA_MAKER_IBAN, CALVORA_MAKER_BIC   the account transfers are paid to
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/invoice/invoice_document.h"

namespace calvora::invoice {

inline constexpr std::size_t kMaxMakerFieldLength = 200;
inline constexpr std::size_t kMaxMakerAddressLines = 6;

struct MakerSettings {
  InvoiceParty party;
  std::string iban;
  std::string bic;

  // "IBAN …", "BIC …", as the invoice prints them.
  std::vector<std::string> bank_details() const;
};

using MakerLookup = std::function<std::optional<std::string>(const char* name)>;

MakerSettings default_maker_settings();
// Throws std::invalid_argument naming the setting when a value is unusable.
MakerSettings maker_settings_from(const MakerLookup& lookup);

}  // namespace calvora::invoice
