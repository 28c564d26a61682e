/*
 * Writes the request for a VAT number check and reads the answer in two ways: as a yes, a no or no
 * verdict, and as a full lookup result. Both readings look for an error envelope first and share
 * the same verdict, so they agree on which numbers are invalid. The address arrives as free text
 * in lines and is split into its parts by shape.
 */
#include "backend/registry/vies_registry.h"

#include <cctype>
#include <vector>

#include "backend/text/text.h"

namespace calvora::registry {

namespace {

constexpr std::string_view kSpaces = " \t\r";  // VIES lines may end in CR

constexpr long kHttpOk = 200;
// What member states that do not disclose a trader's details put in its place.
constexpr std::string_view kUndisclosed = "---";
// VIES refusing the number's form is a verdict on the number, not an outage.
constexpr std::string_view kInvalidInput = "INVALID_INPUT";

// Undisclosed details read as empty, like missing ones, so the placeholder never reaches a result.
std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  auto value = found->get<std::string>();
  return value == kUndisclosed ? std::string() : value;
}

// Blank lines are dropped: "A\n\nB" gives A and B. Without a further newline, end becomes the
// text's size and start then moves past it, which ends the loop.
std::vector<std::string> lines_of(const std::string& address) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= address.size()) {
    const auto end = std::min(address.find('\n', start), address.size());
    auto line = text::trimmed(std::string_view(address).substr(start, end - start), kSpaces);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool has_digit(std::string_view word) {
  for (const unsigned char c : word) {
    if (std::isdigit(c)) return true;
  }
  return false;
}

struct Address {
  std::string street, postal_code, city;
};

// The last line usually reads "<postal code> <city>" ("69002 LYON", "1234 AB
// AMSTERDAM"); when it does not, the whole text is kept as the street.
Address address_of(const std::string& text, std::string_view country) {
  auto lines = lines_of(text);
  Address address;
  // A single line stays the street even if it starts with a number, since that could be a house
  // number.
  if (lines.size() >= 2) {
    const auto& last = lines.back();
    const auto space = last.find(' ');
    if (space != std::string::npos && has_digit(std::string_view(last).substr(0, space))) {
      // For "1234 AB AMSTERDAM" the first space is at 4 and the next at 7, so the code ends at 7
      // and the city is what follows. Elsewhere the code ends at the first space.
      std::size_t code_end = space;
      // Dutch codes carry two letters after the digits.
      if (country == "NL" && last.size() > space + 3 && last[space + 3] == ' ' &&
          std::isalpha(static_cast<unsigned char>(last[space + 1])) &&
          std::isalpha(static_cast<unsigned char>(last[space + 2]))) {
        code_end = space + 3;
      }
      address.postal_code = last.substr(0, code_end);
      address.city = text::trimmed(std::string_view(last).substr(code_end), kSpaces);
      // Removed only after both parts are copied, since last refers to this element; the remaining
      // lines form the street.
      lines.pop_back();
    }
  }
  for (const auto& line : lines) address.street += (address.street.empty() ? "" : ", ") + line;
  return address;
}

// The first VIES-side error code of a CommonResponse envelope, if the body is one.
std::optional<std::string> envelope_error(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto wrappers = body.find("errorWrappers");
  if (wrappers != body.end() && wrappers->is_array() && !wrappers->empty()) {
    const auto code = text(wrappers->front(), "error");
    // A wrapper without a readable code still counts as an error, so the caller never goes on to
    // look for a verdict.
    return code.empty() ? std::string("UNKNOWN") : code;
  }
  if (body.value("actionSucceed", true) == false) return std::string("UNKNOWN");
  return std::nullopt;
}

}  // namespace

// The country goes out under its VIES code, so "GR" is sent as "EL", apart from the number itself.
std::string vies_request_body(const CompanyNumber& number) {
  return nlohmann::json{{"countryCode", vies_code(number.country)}, {"vatNumber", number.number}}.dump();
}

// The envelope outranks the status, so INVALID_INPUT means not valid under any status. A missing
// or non-boolean "valid" gives no verdict rather than a no.
std::optional<bool> read_vies_verdict(long status, const nlohmann::json& body) {
  if (const auto error = envelope_error(body)) {
    if (*error == kInvalidInput) return false;
    return std::nullopt;
  }
  if (status != kHttpOk || !body.is_object()) return std::nullopt;
  const auto valid = body.find("valid");
  if (valid == body.end() || !valid->is_boolean()) return std::nullopt;
  return valid->get<bool>();
}

nlohmann::json read_vies_answer(const CompanyNumber& number, long status, const nlohmann::json& body) {
  // Looked at here as well because the verdict alone cannot tell a reported error from an unusable
  // answer, and the two carry different messages.
  if (const auto error = envelope_error(body)) {
    if (*error == kInvalidInput) throw LookupRefusal{kViesInvalid};
    throw LookupRefusal{kViesUnconfirmed, true};
  }
  const auto verdict = read_vies_verdict(status, body);
  if (!verdict) throw LookupRefusal{kViesNotResponding, true};
  if (!*verdict) throw LookupRefusal{kViesInvalid};

  const auto code = vies_code(number.country);
  const auto address = address_of(text(body, "address"), code);
  // The number carries the VIES prefix while "country" keeps the caller's code: a Greek number
  // starts with "EL" beside the country "GR".
  const auto vat_number = code + number.number;
  return nlohmann::json{{"source", kViesSource},
                        {"legal_name", text(body, "name")},
                        {"address", address.street},
                        {"postal_code", address.postal_code},
                        {"city", address.city},
                        {"country", number.country},
                        {"company_number", vat_number},
                        {"tax_number", vat_number}};
}

}  // namespace calvora::registry
