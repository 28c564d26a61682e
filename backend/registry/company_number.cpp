/*
 * Strips the separators from a typed number, tells its kind from its length and prefix, and runs
 * the check-digit arithmetic for that kind. classify_number leads: it cleans first, because the
 * length and prefix tests hold only for cleaned text, then returns the kind, country and number or
 * throws a LookupRefusal. The checks work on their argument and constant tables alone, so they
 * share no state and can be called in any order.
 */
#include "backend/registry/company_number.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace calvora::registry {

namespace {

// La Poste numbers its establishments without Luhn: their digits sum to a multiple of 5.
constexpr std::string_view kLaPosteSiren = "356000000";
// Its digits sum to 26, which is no multiple of 5, but it passes Luhn with a sum of 30;
// siret_valid therefore leaves it out of the special rule.
constexpr std::string_view kLaPosteHeadOffice = "35600000000048";

// Greece stands here as EL, while the ISO list below has GR; vies_code bridges the two.
constexpr std::array<std::string_view, 27> kViesCountries{"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL",
                                                           "ES", "FI", "FR", "HR", "HU", "IE", "IT", "LT", "LU",
                                                           "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};

// ISO 3166-1 alpha-2, space-separated: the prefixes a national number may carry.
constexpr std::string_view kIsoCountries =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS "
    "BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE "
    "EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM "
    "HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC "
    "LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA "
    "NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW "
    "SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO "
    "TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW";

bool iso_country(std::string_view code) {
  // Each code takes two letters and a space, so steps of 3 land on the start of a code and never
  // match across two neighbours.
  for (std::size_t at = 0; at + 2 <= kIsoCountries.size(); at += 3) {
    if (kIsoCountries.substr(at, 2) == code) return true;
  }
  return false;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// True for empty text, unlike all_digits, so callers check the length themselves.
bool all_alnum(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

// Cleaning a cleaned number changes nothing, so callers may pass either form. "303 265 045" and
// "303.265.045" both give "303265045".
std::string clean_number(std::string_view typed) {
  std::string cleaned;
  for (const unsigned char c : typed) {
    if (std::isspace(c) || c == '.' || c == '/' || c == '-') continue;
    cleaned += static_cast<char>(std::toupper(c));
  }
  return cleaned;
}

// Doubles every second digit counted from the right; subtracting 9 from a two-digit product equals
// adding its digits (5 gives 10, then 1). For 303265045 the sum is 5+8+0+1+6+4+3+0+3 = 30, so it
// passes.
bool luhn_valid(std::string_view digits) {
  if (!all_digits(digits)) return false;
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice && (d *= 2) > 9) d -= 9;
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

bool siren_valid(std::string_view digits) { return digits.size() == 9 && luhn_valid(digits); }

bool siret_valid(std::string_view digits) {
  if (digits.size() != 14 || !all_digits(digits)) return false;
  if (digits.starts_with(kLaPosteSiren) && digits != kLaPosteHeadOffice) {
    int sum = 0;
    for (const char c : digits) sum += c - '0';
    return sum % 5 == 0;
  }
  // The nine leading digits are a SIREN with a check digit of its own, so both the whole number
  // and that part must pass.
  return luhn_valid(digits) && siren_valid(digits.substr(0, 9));
}

// The tenth digit must equal the weighted sum of the first nine modulo 11. For 1234563218 the sum
// is 118, and 118 % 11 = 8 matches the last digit. A remainder of 10 fits no single digit, so such
// a number is never valid.
bool nip_valid(std::string_view digits) {
  if (digits.size() != 10 || !all_digits(digits)) return false;
  constexpr int kWeights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += kWeights[i] * (digits[i] - '0');
  const int check = sum % 11;
  return check != 10 && check == digits[9] - '0';
}

// Reads the code as one long decimal number with A as 10 up to Z as 35, and needs remainder 1
// modulo 97. The remainder is taken at each character because the full number would overflow an
// int. A letter adds two decimal digits, hence the factor 100.
bool lei_valid(std::string_view code) {
  if (code.size() != 20 || !all_alnum(code) || !all_digits(code.substr(18))) return false;
  int remainder = 0;
  for (const unsigned char c : code) {
    if (std::isdigit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else if (std::isupper(c)) {
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

std::string vies_code(std::string_view country) {
  if (country == "GR") return "EL";
  const auto found = std::find(kViesCountries.begin(), kViesCountries.end(), country);
  return found == kViesCountries.end() ? std::string() : std::string(country);
}

// The key is (12 + 3 * (SIREN % 97)) % 97, padded to two digits. For 303265045 the remainder is
// 74, 12 + 222 = 234 and 234 % 97 = 40, giving FR40303265045. The characters are not checked here,
// so pass only a SIREN that siren_valid accepts.
std::string french_vat_number(std::string_view siren) {
  std::int64_t value = 0;
  for (const char c : siren) value = value * 10 + (c - '0');
  char key[3];
  std::snprintf(key, sizeof key, "%02d", static_cast<int>((12 + 3 * (value % 97)) % 97));
  return "FR" + std::string(key) + std::string(siren);
}

CompanyNumber classify_number(std::string_view typed) {
  const auto cleaned = clean_number(typed);
  // The length limit applies after cleaning, so separators do not count. The empty test is needed
  // because all_alnum accepts empty text.
  if (cleaned.empty() || cleaned.size() > kMaxNumberLength || !all_alnum(cleaned)) throw LookupRefusal{kInvalidNumber};

  if (all_digits(cleaned)) {
    switch (cleaned.size()) {
      case 9:
        if (!siren_valid(cleaned)) throw LookupRefusal{kInvalidNumber};
        return {NumberKind::siren, "FR", cleaned};
      case 14:
        if (!siret_valid(cleaned)) throw LookupRefusal{kInvalidNumber};
        return {NumberKind::siret, "FR", cleaned};
      case 10:
        if (!nip_valid(cleaned)) throw LookupRefusal{kInvalidNip};
        return {NumberKind::nip, "PL", cleaned};
      default:
        throw LookupRefusal{kCountryCodeNeeded};
    }
  }
  // Tried before the prefix rules, since an LEI that begins with two letters would otherwise be
  // read as a country and a number. A 20-character text that fails the check goes on to those
  // rules.
  if (cleaned.size() == 20 && all_digits(cleaned.substr(18)) && lei_valid(cleaned)) {
    return {NumberKind::lei, "", cleaned};
  }
  if (cleaned.size() < 3 || !std::isalpha(static_cast<unsigned char>(cleaned[0])) ||
      !std::isalpha(static_cast<unsigned char>(cleaned[1]))) {
    throw LookupRefusal{kInvalidNumber};
  }
  const auto country = cleaned.substr(0, 2);
  const auto rest = cleaned.substr(2);
  // PL is also in the VIES list, so it must be handled before that test to get the checksum and
  // its own messages.
  if (country == "PL") {
    if (!all_digits(rest) || rest.size() != 10) throw LookupRefusal{kNipLength};
    if (!nip_valid(rest)) throw LookupRefusal{kInvalidNip};
    return {NumberKind::nip, "PL", rest};
  }
  if (country == "FR" && rest.size() == 11 && all_digits(rest.substr(2))) {
    const auto siren = rest.substr(2);
    // The key is recomputed only when both its characters are digits; a key with a letter is
    // accepted on the strength of the SIREN alone.
    if (!siren_valid(siren) || (all_digits(rest.substr(0, 2)) && french_vat_number(siren) != cleaned)) {
      throw LookupRefusal{kInvalidNumber};
    }
    return {NumberKind::eu_vat, "FR", rest};
  }
  // A French VAT number is always a key and a SIREN.
  if (country == "FR") throw LookupRefusal{kInvalidNumber};
  // Must come before the ISO test: EL is no ISO code and would be refused there. The country stays
  // as typed, so GR is returned as GR.
  if (!vies_code(country).empty()) return {NumberKind::eu_vat, country, rest};
  if (!iso_country(country)) throw LookupRefusal{kInvalidCountryCode};
  return {NumberKind::national, country, rest};
}

}  // namespace calvora::registry
