/*
 * Builds the GLEIF request paths and reads the answers, either one record fetched by LEI or a
 * search by national number and country. Both readers end in result_of, which turns a record into
 * the common lookup result. A search can bring several records, so they are first filtered and
 * then checked to come from a single register before one is chosen. Answers of an unexpected shape
 * are refused as temporary, while a missing or closed company is a final refusal.
 */
#include "backend/registry/gleif_registry.h"

#include <set>
#include <utility>

#include "backend/registry/france_registry.h"
#include "backend/registry/registry_fetch.h"

namespace calvora::registry {

namespace {

constexpr long kHttpOk = 200;
constexpr long kHttpNotFound = 404;
// Records that only repeat another entity's number.
constexpr std::string_view kIgnoredRegistrations[] = {"DUPLICATE", "ANNULLED"};
constexpr std::string_view kDependentCategories[] = {"BRANCH", "FUND"};

std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Returns a shared empty object when the key is absent or not an object, so calls can be nested
// without a test at each level. Otherwise the reference points into the argument, which must
// outlive it.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  static const nlohmann::json kNothing = nlohmann::json::object();
  if (!object.is_object()) return kNothing;
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? *found : kNothing;
}

// The array length is deduced from the list, so entries can be added to either list without a
// change here.
template <std::size_t N>
bool one_of(const std::string& value, const std::string_view (&list)[N]) {
  for (const auto item : list) {
    if (value == item) return true;
  }
  return false;
}

// Takes the first name of the trading type and ignores other kinds of alternative name.
std::string trade_name_of(const nlohmann::json& entity) {
  const auto names = entity.find("otherNames");
  if (names == entity.end() || !names->is_array()) return {};
  for (const auto& name : *names) {
    if (text(name, "type") == "TRADING_OR_OPERATING_NAME") return text(name, "name");
  }
  return {};
}

// Joins the non-empty lines with commas and puts a separate house number in front: lines "High
// Street" and "Floor 2" with number "5" give "5 High Street, Floor 2".
std::string street_of(const nlohmann::json& place) {
  std::string street;
  if (const auto lines = place.find("addressLines"); lines != place.end() && lines->is_array()) {
    for (const auto& line : *lines) {
      if (!line.is_string() || line.get<std::string>().empty()) continue;
      street += (street.empty() ? "" : ", ") + line.get<std::string>();
    }
  }
  if (const auto number = text(place, "addressNumber"); !number.empty()) street = number + " " + street;
  return street;
}

// A record's entity as a lookup result; throws when the entity is closed.
nlohmann::json result_of(const nlohmann::json& record) {
  const auto& entity = member(member(record, "attributes"), "entity");
  // An absent entity also arrives here as an empty object, and says the answer is unusable, not
  // that the company does not exist.
  if (entity.empty()) throw LookupRefusal{kSearchUnavailable, true};
  if (text(entity, "status") == "INACTIVE") throw LookupRefusal{kCompanyClosed};
  const auto& place = member(entity, "legalAddress");
  return nlohmann::json{{"source", kGleifSource},
                        {"legal_name", text(member(entity, "legalName"), "name")},
                        {"trade_name", trade_name_of(entity)},
                        {"address", street_of(place)},
                        {"postal_code", text(place, "postalCode")},
                        {"city", text(place, "city")},
                        {"country", text(place, "country")},
                        {"company_number", text(entity, "registeredAs")}};
}

// A record without a registration status still counts, because empty text is not in the ignored
// list.
bool counts(const nlohmann::json& record) {
  const auto& attributes = member(record, "attributes");
  return !one_of(text(member(attributes, "registration"), "status"), kIgnoredRegistrations);
}

// A record without a category is taken as a head entity, which in read_gleif_search removes the
// branches and funds beside it.
bool dependent(const nlohmann::json& record) {
  return one_of(text(member(member(record, "attributes"), "entity"), "category"), kDependentCategories);
}

}  // namespace

std::string gleif_record_path(const std::string& lei) { return "/lei-records/" + url_encoded(lei); }

// The brackets in the filter names are encoded along with the values, because they are reserved
// characters in a URL.
std::string gleif_search_path(const CompanyNumber& number) {
  return "/lei-records?" + url_encoded("filter[entity.registeredAs]") + "=" + url_encoded(number.number) + "&" +
         url_encoded("filter[entity.legalAddress.country]") + "=" + url_encoded(number.country) + "&" +
         url_encoded("page[size]") + "=" + std::to_string(kGleifSearchPageSize);
}

nlohmann::json read_gleif_record(long status, const nlohmann::json& body) {
  // Tested before the general status check, so that an unknown LEI is a final refusal and not a
  // temporary one.
  if (status == kHttpNotFound) throw LookupRefusal{kLeiNotFound};
  if (status != kHttpOk || !body.is_object()) throw LookupRefusal{kSearchUnavailable, true};
  const auto& record = member(body, "data");
  if (record.empty()) throw LookupRefusal{kSearchUnavailable, true};
  return result_of(record);
}

nlohmann::json read_gleif_search(long status, const nlohmann::json& body) {
  if (status != kHttpOk || !body.is_object()) throw LookupRefusal{kSearchUnavailable, true};
  const auto data = body.find("data");
  if (data == body.end() || !data->is_array()) throw LookupRefusal{kSearchUnavailable, true};

  // Pointers into body, which avoid copying the records; they stay valid because body is const and
  // outlives this call.
  std::vector<const nlohmann::json*> candidates;
  bool any_head_entity = false;
  for (const auto& record : *data) {
    if (!counts(record)) continue;
    candidates.push_back(&record);
    any_head_entity = any_head_entity || !dependent(record);
  }
  // Branches and funds share the number of their head entity: the head entity answers.
  if (any_head_entity) std::erase_if(candidates, [](const nlohmann::json* record) { return dependent(*record); });
  // Also reached when the search found only ignored records. Branches and funds without a head
  // entity are kept, so they can still answer.
  if (candidates.empty()) throw LookupRefusal{kNoLeiCompany};

  // The same number can belong to unrelated companies in different registers. Each candidate adds
  // its pair of jurisdiction and register id, and equal pairs collapse: three records from one
  // register leave one entry, while two registers leave two and the search is refused as
  // ambiguous.
  std::set<std::pair<std::string, std::string>> registers;
  for (const auto* record : candidates) {
    const auto& entity = member(member(*record, "attributes"), "entity");
    registers.emplace(text(entity, "jurisdiction"), text(member(entity, "registeredAt"), "id"));
  }
  if (registers.size() > 1) throw LookupRefusal{kSeveralJurisdictions};
  // The remaining candidates share one register, so the first in the answer's order stands for
  // them.
  return result_of(*candidates.front());
}

}  // namespace calvora::registry
