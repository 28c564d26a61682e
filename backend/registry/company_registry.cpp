/*
 * Answers company lookups by sending each classified number to the French, Polish, VIES or GLEIF
 * service and turning the reply into JSON or an HTTP error. A lookup passes the rate limit, the
 * local checks and the cache in that order, and only a cache miss goes outside. Refusals travel as
 * exceptions inside the registry readers, become values in ask so that they can be cached like
 * results, and become ApiError at the end. remembered reads the same cache without going outside,
 * while vat_number_valid asks VIES directly and bypasses both cache and limit.
 */
#include "backend/registry/company_registry.h"

#include <cstdio>
#include <ctime>

#include "backend/auth/rate_limiter.h"
#include "backend/http/api_error.h"
#include "backend/registry/company_number.h"
#include "backend/registry/france_registry.h"
#include "backend/registry/gleif_registry.h"
#include "backend/registry/lookup_cache.h"
#include "backend/registry/poland_registry.h"
#include "backend/registry/registry_fetch.h"
#include "backend/registry/registry_settings.h"
#include "backend/registry/vies_registry.h"

namespace calvora::registry {

namespace {

inline constexpr const char* kTooManySearches = "Too many company searches. Please try again later.";
// What a partner record keeps of a lookup result.
constexpr const char* kRegistryRecordFields[] = {"source", "legal_name", "address", "postal_code", "city",
                                                 "tax_number"};

// The white list answers as of a calendar day that must not lie ahead of
// Warsaw's; the UTC date never does.
std::string today_utc() {
  const auto now = std::time(nullptr);
  std::tm parts{};
  // gmtime_r fills the local struct, so concurrent lookups do not share a buffer as they would
  // with gmtime.
  gmtime_r(&now, &parts);
  // Ten characters for a date such as 2024-01-31 and one for the terminating zero.
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

class PublicRegistries final : public CompanyRegistry {
 public:
  // Members are initialised in the order of their declaration. settings_ must stay ahead of
  // searches_, which reads its limit from it after the parameter has been moved from.
  PublicRegistries(db::Database& database, RegistrySettings settings)
      : settings_(std::move(settings)),
        searches_(database, "company_lookups", settings_.lookups_per_window, kLookupWindow),
        cache_(database, kCacheLifetime, kMaxCachedLookups) {}

  nlohmann::json lookup(std::string_view typed, std::string_view client_address) override {
    // Counted before anything else, so mistyped numbers and those answered from the cache use up
    // the client's allowance too.
    if (!searches_.allow(client_address)) throw http::ApiError(http::ErrorKind::too_many_requests, kTooManySearches);
    CompanyNumber number;
    try {
      number = classify_number(typed);
    } catch (const LookupRefusal& refusal) {
      throw http::ApiError(http::ErrorKind::bad_request, refusal.message);
    }
    // The cleaned text is the key, so different spacing shares one entry, and remembered must
    // build its key the same way. A NIP typed with and without PL has two entries, because the
    // prefix stays in the key.
    const auto key = clean_number(typed);
    auto outcome = cache_.find(key);
    if (!outcome) {
      outcome = ask(number);
      cache_.keep(key, *outcome);
    }
    // A temporary refusal becomes unavailable and carries a detail naming the registry; a final
    // one becomes unprocessable. The detail is worked out from the number, so it is also there
    // when the refusal came from the cache.
    if (const auto* refusal = std::get_if<LookupRefusal>(&*outcome)) {
      throw http::ApiError(refusal->temporary ? http::ErrorKind::unavailable : http::ErrorKind::unprocessable,
                           refusal->message, {}, refusal->temporary ? "registry: " + last_detail(number) : "");
    }
    return std::get<nlohmann::json>(*outcome);
  }

  std::optional<nlohmann::json> remembered(std::string_view typed) override {
    if (typed.empty()) return std::nullopt;
    const auto outcome = cache_.find(clean_number(typed));
    // A cached refusal counts as nothing remembered; callers get only successful results.
    if (!outcome || !std::holds_alternative<nlohmann::json>(*outcome)) return std::nullopt;
    return std::get<nlohmann::json>(*outcome);
  }

  // Has three outcomes: false for a number that fails locally, the verdict of VIES, or nullopt
  // when VIES cannot be reached. Callers must not take nullopt for false.
  std::optional<bool> vat_number_valid(std::string_view vat_number) override {
    // A number that fails its own checks, or carries no EU prefix, is not a valid EU VAT number.
    const auto cleaned = clean_number(vat_number);
    CompanyNumber number;
    try {
      number = classify_number(cleaned);
    } catch (const LookupRefusal&) {
      return false;
    }
    // Looks at the typed text, not only at the country, because classify_number fills in PL for
    // ten bare digits. Such a NIP is thus refused here, while the same digits after PL go on to
    // VIES.
    const bool prefixed = !number.country.empty() && cleaned.starts_with(number.country);
    const bool vat_form = number.kind == NumberKind::eu_vat || number.kind == NumberKind::nip;
    if (!prefixed || !vat_form || vies_code(number.country).empty()) return false;
    try {
      const auto answer = call(settings_.vies_url + kViesCheckPath, vies_request_body(number));
      return read_vies_verdict(answer.status, answer.body);
    } catch (const RegistryUnreachable&) {
      return std::nullopt;
    }
  }

 private:
  // One place applies the timeouts and the size limit to every outside request. Only the VIES
  // queries pass a JSON body; the others put the whole question in the URL.
  OutsideAnswer call(const std::string& url, const std::string& json_body = {}) {
    return fetch_registry({url, json_body, kConnectTimeout, settings_.total_timeout, kMaxAnswerBytes});
  }

  // Derives the name from the kind of number, not from a recorded failure, so it must follow the
  // routing in ask_registry. That is why a French VAT number names France and not VIES.
  static std::string last_detail(const CompanyNumber& number) {
    switch (number.kind) {
      case NumberKind::siren:
      case NumberKind::siret: return "France unavailable";
      case NumberKind::nip: return "Poland unavailable";
      case NumberKind::eu_vat: return number.country == "FR" ? "France unavailable" : "VIES unavailable";
      default: return "GLEIF unavailable";
    }
  }

  // Turns refusals and unreachable registries into values, so that lookup can cache them; other
  // exceptions pass through. An unreachable registry gives a temporary refusal, and its technical
  // reason goes only to stderr.
  LookupCache::Outcome ask(const CompanyNumber& number) {
    try {
      return ask_registry(number);
    } catch (const LookupRefusal& refusal) {
      return refusal;
    } catch (const RegistryUnreachable& failure) {
      std::fprintf(stderr, "company lookup: %s: %s\n", last_detail(number).c_str(), failure.what());
      const bool vies = number.kind == NumberKind::eu_vat && number.country != "FR";
      return LookupRefusal{vies ? kViesNotResponding : kSearchUnavailable, true};
    }
  }

  nlohmann::json ask_registry(const CompanyNumber& number) {
    switch (number.kind) {
      case NumberKind::siren:
      case NumberKind::siret: return ask_france(number);
      case NumberKind::nip: {
        const auto answer = call(settings_.poland_url + poland_search_path(number.number, today_utc()));
        return read_poland_answer(number, answer.status, answer.body);
      }
      case NumberKind::eu_vat: {
        if (number.country == "FR") {
          // The French register gives the full record; the typed VAT number is the tax number.
          auto result = ask_france({NumberKind::siren, "FR", number.number.substr(2)});
          // Replaces the tax number found by the reader, which keeps a typed key with letters that
          // french_vat_number would not produce.
          result["tax_number"] = number.country + number.number;
          return result;
        }
        const auto answer = call(settings_.vies_url + kViesCheckPath, vies_request_body(number));
        return read_vies_answer(number, answer.status, answer.body);
      }
      case NumberKind::lei: {
        const auto answer = call(settings_.gleif_url + gleif_record_path(number.number));
        return read_gleif_record(answer.status, answer.body);
      }
      case NumberKind::national: {
        const auto answer = call(settings_.gleif_url + gleif_search_path(number));
        return read_gleif_search(answer.status, answer.body);
      }
    }
    // Each kind above returns or throws; this covers a value outside the enumeration, which would
    // otherwise run off the end of the function.
    throw LookupRefusal{kSearchUnavailable, true};
  }

  // A SIRET that the register does not know is asked again as its SIREN, to
  // tell a missing establishment from a missing company.
  nlohmann::json ask_france(const CompanyNumber& number) {
    const auto answer = call(settings_.france_url + france_search_path(number.number));
    if (auto result = read_france_answer(number, answer.status, answer.body)) return *result;
    if (number.kind != NumberKind::siret) throw LookupRefusal{kFranceNotFound};
    const CompanyNumber company{NumberKind::siren, "FR", number.number.substr(0, 9)};
    const auto again = call(settings_.france_url + france_search_path(company.number));
    // Only the presence of a record matters here. A closed company makes the reader throw its own
    // refusal, which then replaces both messages below.
    if (read_france_answer(company, again.status, again.body)) throw LookupRefusal{kEstablishmentNotFound};
    throw LookupRefusal{kFranceNotFound};
  }

  RegistrySettings settings_;
  auth::RateLimiter searches_;
  LookupCache cache_;
};

}  // namespace

nlohmann::json registry_record(const nlohmann::json& result) {
  // Starts as an object, so a result with nothing to keep gives {} and not null.
  auto record = nlohmann::json::object();
  if (!result.is_object()) return record;
  for (const auto* field : kRegistryRecordFields) {
    if (const auto found = result.find(field); found != result.end() && found->is_string() &&
        !found->get_ref<const std::string&>().empty()) {
      record[field] = *found;
    }
  }
  return record;
}

std::shared_ptr<CompanyRegistry> make_company_registry(db::Database& database, const SettingLookup& settings) {
  // The settings are read before the registry is built, so a bad one throws without leaving a
  // half-made object.
  return std::make_shared<PublicRegistries>(database, registry_settings_from(settings));
}

}  // namespace calvora::registry
