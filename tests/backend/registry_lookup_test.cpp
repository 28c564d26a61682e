// The lookup service without registries to answer: what it settles locally,
// and how an unreachable registry comes out.
#include <gtest/gtest.h>

#include "backend/http/api_error.h"
#include "backend/registry/company_registry.h"
#include "backend/registry/france_registry.h"
#include "backend/registry/registry_settings.h"
#include "backend/registry/vies_registry.h"
#include "tests/backend/scratch_database.h"

namespace calvora::registry {
namespace {

// Nothing listens on the discard port of the loopback: every call is refused at once.
constexpr const char* kNobody = "http://127.0.0.1:9";

std::shared_ptr<CompanyRegistry> unreachable_registries(const char* lookup_limit = "100") {
  // The lookup limit counts in a database of the registry's own, gone with it.
  auto database = std::make_shared<testing_support::ScratchDatabase>("registry-lookup");
  // The callback keeps the lookup_limit pointer, not a copy of its text, so callers must pass
  // something that outlives the registry, such as a string literal.
  auto registry = make_company_registry(**database, [lookup_limit](const char* name) -> std::optional<std::string> {
    const std::string_view setting = name;
    if (setting == kLookupLimitSetting) return lookup_limit;
    if (setting == kTimeoutSetting) return "2";
    // Matches each registry's URL setting by prefix and suffix, so that no lookup in these tests
    // leaves the machine.
    if (setting.starts_with("CALVORA_REGISTRY_") && setting.ends_with("_URL")) return kNobody;
    return std::nullopt;
  });
  auto* raw = registry.get();
  // The deleter owns both objects and ignores its argument. The registry was built on a reference
  // to the database, so it is released first; the other order would leave it with a dangling
  // reference while it is destroyed. The lambda is mutable because reset changes its captured
  // copies.
  return std::shared_ptr<CompanyRegistry>(raw, [registry, database](CompanyRegistry*) mutable {
    registry.reset();
    database.reset();
  });
}

// Joins status and message, as in "503 " + kSearchUnavailable, so that one comparison checks both.
// Exceptions other than ApiError pass through and fail the test.
std::string refusal_of(CompanyRegistry& registry, const char* number, const char* client = "10.0.0.1") {
  try {
    registry.lookup(number, client);
  } catch (const http::ApiError& error) {
    return std::to_string(error.status()) + " " + error.client_message();
  }
  return "found";
}

TEST(RegistryLookup, VatNumbersThatCannotBeValidNeedNoCall) {
  auto registry = unreachable_registries();
  const struct {
    const char* number;
    std::optional<bool> valid;
  } cases[] = {
      {"7740001454", false},          // a NIP without its prefix
      {"FR84404833048", false},       // wrong French key
      {"PL7740001455", false},        // NIP checksum
      {"US4763016", false},           // not an EU prefix
      {"", false},
      {"DE136695976", std::nullopt},  // well-formed: VIES must say, and cannot
  };
  // The answer has three states: false is settled locally, while an empty optional means that
  // nobody could tell. An outage must not come out as false, which would call a good number
  // invalid.
  for (const auto& c : cases) EXPECT_EQ(registry->vat_number_valid(c.number), c.valid) << c.number;
}

TEST(RegistryLookup, UnreachableRegistriesAreTemporaryAndNotRemembered) {
  auto registry = unreachable_registries();
  EXPECT_EQ(refusal_of(*registry, "912345675"), std::string("503 ") + kSearchUnavailable);
  EXPECT_EQ(refusal_of(*registry, "DE136695976"), std::string("503 ") + kViesNotResponding);
  // This number fails its checksum, so it gets a 400 even though its registry is as unreachable as
  // the others.
  EXPECT_EQ(refusal_of(*registry, "7740001455"), std::string("400 ") + kInvalidNip);
  // Had the outage been remembered, the next search for this number would repeat it instead of
  // asking again.
  EXPECT_FALSE(registry->remembered("912345675"));
  EXPECT_FALSE(registry->remembered(""));
}

TEST(RegistryLookup, SearchesAreLimitedPerClientAddress) {
  auto registry = unreachable_registries("2");
  // rfind with position 0 matches only at the start, which makes this a test for the prefix "400".
  // With a limit of 2, the two refused numbers use up the allowance, so even searches that fail
  // their local check are counted.
  EXPECT_NE(refusal_of(*registry, "7740001455", "10.0.0.1").rfind("400", 0), std::string::npos);
  EXPECT_NE(refusal_of(*registry, "7740001455", "10.0.0.1").rfind("400", 0), std::string::npos);
  // The same invalid number now gets 429 instead of 400: the limit is checked before the number
  // is.
  EXPECT_EQ(refusal_of(*registry, "7740001455", "10.0.0.1"),
            "429 Too many company searches. Please try again later.");
  EXPECT_EQ(refusal_of(*registry, "7740001455", "10.0.0.2"), std::string("400 ") + kInvalidNip)
      << "another address has its own allowance";
}

TEST(RegistryLookup, RegistryRecordKeepsTheReviewFields) {
  const nlohmann::json result = {{"source", "S"}, {"legal_name", "L"}, {"trade_name", "T"}, {"address", "A"},
                                 {"postal_code", ""}, {"city", "C"}, {"country", "FR"}, {"tax_number", "X"}};
  // trade_name and country are not among the fields kept, and postal_code is dropped because it is
  // empty.
  EXPECT_EQ(registry_record(result),
            (nlohmann::json{{"source", "S"}, {"legal_name", "L"}, {"address", "A"}, {"city", "C"}, {"tax_number", "X"}}));
  // Anything that is not an object gives an empty object, so callers can read fields from the
  // outcome without checking its type.
  EXPECT_EQ(registry_record(nlohmann::json::array()), nlohmann::json::object());
}

}  // namespace
}  // namespace calvora::registry
