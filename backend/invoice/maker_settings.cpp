/*
 * Builds the maker's details by laying the values a lookup finds over the development defaults.
 * Each value found is trimmed and checked before it replaces a field, and country, e-mail, IBAN
 * and BIC then get a check of their own form. The first bad value throws through refuse, so a
 * caller gets a complete MakerSettings or none at all. The lookup is passed in, so the code does
 * not depend on where settings are stored.
 */
#include "backend/invoice/maker_settings.h"

#include <stdexcept>

#include "backend/text/text.h"

namespace calvora::invoice {

namespace {

constexpr char kAddressSeparator = '|';
constexpr std::size_t kCountryLength = 2;

[[noreturn]] void refuse(const char* name, const std::string& why) {
  throw std::invalid_argument(std::string(name) + " " + why);
}

// Printed as given: one line of text, no control characters, bounded.
std::string checked_text(const char* name, const std::string& raw, bool required) {
  // Trimming comes first, so a required value made only of blanks counts as empty and outer blanks
  // do not use up the length limit.
  auto value = text::trimmed(raw, " \t");
  if (required && value.empty()) refuse(name, "must not be empty");
  if (value.size() > kMaxMakerFieldLength) {
    refuse(name, "is longer than " + std::to_string(kMaxMakerFieldLength) + " characters");
  }
  // The bytes are read as unsigned so that UTF-8 letters pass: é is 0xC3 0xA9, and with a signed
  // char both would be negative and fall under 0x20.
  for (const unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) refuse(name, "must not contain control characters");
  }
  return value;
}

// A name the lookup does not know keeps the default already in the field. A name that is set but
// blank clears an optional field, and is refused for a required one.
void apply(const MakerLookup& lookup, const char* name, std::string& field, bool required) {
  if (auto value = lookup(name)) field = checked_text(name, *value, required);
}

std::vector<std::string> address_lines(const char* name, const std::string& raw) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The test is <= so that text ending in a separator still gets a last, empty piece: for "a|"
  // start becomes 2, the size, where substr is still valid. Blank pieces are dropped, so "a||b"
  // gives two lines, and only kept lines count towards the limit.
  while (start <= raw.size()) {
    const auto end = raw.find(kAddressSeparator, start);
    auto line = checked_text(name, raw.substr(start, end == std::string::npos ? std::string::npos : end - start), false);
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.empty()) refuse(name, "must hold at least one address line");
  if (lines.size() > kMaxMakerAddressLines) {
    refuse(name, "holds more than " + std::to_string(kMaxMakerAddressLines) + " lines");
  }
  return lines;
}

bool upper_letters(const std::string& text) {
  for (const char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// Empty text passes, which lets the optional IBAN and BIC be cleared.
bool account_characters(const std::string& text) {
  for (const char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
  }
  return true;
}

}  // namespace

// A cleared IBAN or BIC leaves no line behind, so the result may hold two lines, one or none.
std::vector<std::string> MakerSettings::bank_details() const {
  std::vector<std::string> lines;
  if (!iban.empty()) lines.push_back("IBAN " + iban);
  if (!bic.empty()) lines.push_back("BIC " + bic);
  return lines;
}

MakerSettings default_maker_settings() {
  MakerSettings maker;
  maker.party.name = "Calvora SAS (development)";
  maker.party.address_lines = {"1 rue de l'Exemple", "75001 Paris"};
  maker.party.country = "FR";
  maker.party.vat_number = "FR00000000000";
  maker.party.registration = "RCS Paris 000 000 000";
  maker.party.email = "billing@calvora.local";
  maker.iban = "FR76 0000 0000 0000 0000 0000 000";
  maker.bic = "CALVFRPPXXX";
  return maker;
}

MakerSettings maker_settings_from(const MakerLookup& lookup) {
  auto maker = default_maker_settings();
  auto& party = maker.party;
  apply(lookup, "CALVORA_MAKER_NAME", party.name, true);
  if (auto address = lookup("CALVORA_MAKER_ADDRESS")) party.address_lines = address_lines("CALVORA_MAKER_ADDRESS", *address);
  apply(lookup, "CALVORA_MAKER_COUNTRY", party.country, true);
  // Runs on the value now in the field, whether it was looked up or is the default, so a changed
  // default has to pass as well.
  if (party.country.size() != kCountryLength || !upper_letters(party.country)) {
    refuse("CALVORA_MAKER_COUNTRY", "must be a two-letter upper-case country code");
  }
  apply(lookup, "CALVORA_MAKER_VAT_NUMBER", party.vat_number, false);
  apply(lookup, "CALVORA_MAKER_REGISTRATION", party.registration, false);
  apply(lookup, "CALVORA_MAKER_EMAIL", party.email, true);
  // Asks only for text on both sides of the first @ and no space; it does not check that the
  // domain exists.
  if (const auto at = party.email.find('@');
      at == std::string::npos || at == 0 || at + 1 == party.email.size() || party.email.find(' ') != std::string::npos) {
    refuse("CALVORA_MAKER_EMAIL", "must be an e-mail address");
  }
  apply(lookup, "CALVORA_MAKER_IBAN", maker.iban, false);
  if (!account_characters(maker.iban)) refuse("CALVORA_MAKER_IBAN", "may hold only upper-case letters, digits and spaces");
  apply(lookup, "CALVORA_MAKER_BIC", maker.bic, false);
  if (!account_characters(maker.bic)) refuse("CALVORA_MAKER_BIC", "may hold only upper-case letters and digits");
  return maker;
}

}  // namespace calvora::invoice
