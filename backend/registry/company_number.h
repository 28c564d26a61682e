// A typed company number: cleaned, routed to the registry that can answer
// for it, and checked locally first so that a typo never costs an outside call.
#pragma once

#include <string>
#include <string_view>

namespace calvora::registry {

inline constexpr const char* kInvalidNumber = "Enter a valid business number.";
inline constexpr const char* kInvalidCountryCode = "Enter a valid two-letter country code.";
inline constexpr const char* kCountryCodeNeeded = "Enter the two-letter country code for this business number.";
inline constexpr const char* kVatPrefixNeeded =
    "Add the country prefix to the VAT number, for example PL7390518264. Automatic lookup supports France, Poland "
    "and EU VAT numbers.";
inline constexpr const char* kInvalidNip = "Invalid NIP checksum.";
inline constexpr const char* kNipLength = "A Polish NIP contains 10 digits.";

constexpr std::size_t kMaxNumberLength = 40;  // the lookup field's own limit

enum class NumberKind {
  siren,     // French company: 9 digits
  siret,     // French establishment: 14 digits
  nip,       // Polish tax number: 10 digits
  lei,       // 20-character legal entity identifier
  eu_vat,    // EU VAT number with its VIES prefix (country "EL" for Greece)
  national,  // another two-letter prefix and a national number, searched by registration
};

struct CompanyNumber {
  NumberKind kind;
  std::string country;  // ISO code ("FR", "PL", "GR"...); empty for an LEI
  std::string number;   // without the prefix, cleaned
};

// Upper case, without white space, ".", "/" and "-".
std::string clean_number(std::string_view typed);

// Throws LookupRefusal with the message for the first fault.
CompanyNumber classify_number(std::string_view typed);

// A lookup that ends without a company: the message for the page, and
// whether trying again later may succeed (outages, limits).
struct LookupRefusal {
  std::string message;
  bool temporary = false;
};

// Local checks, exposed for the adapters and the tests.
bool luhn_valid(std::string_view digits);
bool siren_valid(std::string_view digits);
bool siret_valid(std::string_view digits);
bool nip_valid(std::string_view digits);
bool lei_valid(std::string_view code);
// The VIES code of a member state ("EL" for Greece), or "" when VIES does not know it.
std::string vies_code(std::string_view country);
// Two-letter French VAT key of a SIREN: "FR" + key + SIREN is the VAT number.
std::string french_vat_number(std::string_view siren);

}  // namespace calvora::registry
