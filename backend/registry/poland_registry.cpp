/*
 * Builds the path of a NIP search and turns the register's JSON answer into the flat result a
 * company lookup returns. The reader first sorts out refusals, final ones for a verdict on the
 * number and temporary ones for an answer it cannot use, and only then picks the fields. The
 * helpers give empty strings for absent data, so an incomplete record still yields a result.
 */
#include "backend/registry/poland_registry.h"

#include <regex>

#include "backend/registry/france_registry.h"
#include "backend/text/text.h"

namespace calvora::registry {

namespace {

constexpr std::string_view kSpaces = " \t";

constexpr long kHttpOk = 200;
// A taxpayer the register no longer counts as a VAT payer (removed or refused).
constexpr std::string_view kNotRegistered = "Niezarejestrowany";

// A missing key, a null and a value of another type all read as empty, so callers need only one
// test.
std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

struct Address {
  std::string street, postal_code, city;
};

// "<street and number>, <NN-NNN> <CITY>"; anything else stays whole as the street.
Address address_of(const std::string& line) {
  // The greedy first group splits at the last comma that a postal code follows: "PROSTA 1, LOK. 2,
  // 00-838 WARSZAWA" gives the street "PROSTA 1, LOK. 2".
  static const std::regex kShape(R"(^(.*),\s*(\d{2}-\d{3})\s+(.+)$)");
  std::smatch parts;
  if (std::regex_match(line, parts, kShape)) {
    return {text::trimmed(parts[1].str(), kSpaces), parts[2], text::trimmed(parts[3].str(), kSpaces)};
  }
  return {text::trimmed(line, kSpaces), {}, {}};
}

std::string person_of(const nlohmann::json& people) {
  if (!people.is_array()) return {};
  for (const auto& person : people) {
    // Trimming removes the joining space when one name is missing, and leaves nothing when both
    // are, which lets the company name step in.
    auto name = text::trimmed(text(person, "firstName") + " " + text(person, "lastName"), kSpaces);
    if (name.empty()) name = text(person, "companyName");
    if (!name.empty()) return name;
  }
  return {};
}

// The order of the groups is the preference. The subject must be an object, since value() throws
// on anything else; an absent group becomes null and names nobody.
std::string representative_of(const nlohmann::json& subject) {
  for (const auto* group : {"representatives", "authorizedClerks", "partners"}) {
    if (auto name = person_of(subject.value(group, nlohmann::json())); !name.empty()) return name;
  }
  return {};
}

}  // namespace

std::string poland_search_path(const std::string& nip, const std::string& date) {
  return "/api/search/nip/" + nip + "?date=" + date;
}

nlohmann::json read_poland_answer(const CompanyNumber& number, long status, const nlohmann::json& body) {
  // Format faults the local check should already have caught; never worth a retry.
  const auto code = text(body, "code");
  // Tested before the status, so that a rejected number stays a final refusal even under an error
  // status.
  if (code == "WL-113" || code == "WL-114" || code == "WL-115") throw LookupRefusal{kInvalidNip};
  if (status != kHttpOk || !body.is_object()) throw LookupRefusal{kSearchUnavailable, true};
  const auto result = body.find("result");
  if (result == body.end() || !result->is_object() || !result->contains("subject")) {
    throw LookupRefusal{kSearchUnavailable, true};
  }
  const auto& subject = (*result)["subject"];
  // A null subject is the register's answer that it knows no such number; a missing one, refused
  // above, is an unusable answer and stays temporary.
  if (subject.is_null()) throw LookupRefusal{kNipNotFound};
  if (!subject.is_object()) throw LookupRefusal{kSearchUnavailable, true};
  if (text(subject, "statusVat") == kNotRegistered) throw LookupRefusal{kCompanyClosed};

  auto line = text(subject, "residenceAddress");
  if (line.empty()) line = text(subject, "workingAddress");
  const auto address = address_of(line);
  auto nip = text(subject, "nip");
  if (nip.empty()) nip = number.number;
  return nlohmann::json{{"source", kPolandSource},
                        {"legal_name", text(subject, "name")},
                        {"address", address.street},
                        {"postal_code", address.postal_code},
                        {"city", address.city},
                        {"country", "PL"},
                        {"company_number", nip},
                        {"tax_number", "PL" + nip},
                        {"legal_representative", representative_of(subject)}};
}

}  // namespace calvora::registry
