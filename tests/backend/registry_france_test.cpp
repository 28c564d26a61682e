// The French registry's recorded answers, read as the lookup reads them.
#include "backend/registry/france_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace calvora::registry {
namespace {

namespace fs = std::filesystem;

struct Recorded {
  int status = 0;
  nlohmann::json body;
};

// Gives nothing when the file cannot be opened, which lets the tests skip. A file that opens but
// is not JSON makes parse throw instead. The fixture must hold response.status and response.body,
// because operator[] on a const json does not check for a missing key.
std::optional<Recorded> recorded(const char* file) {
  const auto path = fs::path(CALVORA_REGISTRY_FIXTURES_DIR) / "fr-recherche-entreprises" / file;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  const auto fixture = nlohmann::json::parse(in);
  return Recorded{fixture["response"]["status"].get<int>(), fixture["response"]["body"]};
}

TEST(FranceRegistry, AnswersBecomeResultsOrRefusals) {
  struct Case {
    const char* file;
    const char* typed;
    const char* refusal;        // null: a result or nothing
    const char* legal_name;     // null: no record
    const char* city;
  };
  // The first two rows are one company: the SIRET 91234567500025 starts with the SIREN 912345675.
  // A SIREN gives the city of the head office, LYON, and a SIRET that of the establishment asked
  // for, NANTES.
  const Case cases[] = {
      {"01-siren-active-company.json", "912345675", nullptr, "ATELIER NUMERIQUE DU RHONE", "LYON"},
      {"02-siret-secondary-establishment.json", "91234567500025", nullptr, "ATELIER NUMERIQUE DU RHONE", "NANTES"},
      {"03-siret-closed-establishment.json", "91234567500041", kCompanyClosed, nullptr, nullptr},
      {"04-siren-closed-company.json", "793456120", kCompanyClosed, nullptr, nullptr},
      {"05-not-found.json", "50123478500043", nullptr, nullptr, nullptr},
      {"07-bad-request.json", "912345675", kSearchUnavailable, nullptr, nullptr},
      {"08-rate-limited.json", "912345675", kSearchUnavailable, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto answer = recorded(c.file);
    // GTEST_SKIP returns from the whole test, so the first missing file also ends the cases after
    // it.
    if (!answer) GTEST_SKIP() << "no recorded answers at " << CALVORA_REGISTRY_FIXTURES_DIR;
    const auto number = classify_number(c.typed);
    // Only the reading of the answer belongs in the try. A number refused by classify_number would
    // otherwise pass for a refusal by the registry.
    try {
      const auto result = read_france_answer(number, answer->status, answer->body);
      EXPECT_EQ(c.refusal, nullptr) << c.file << " gave a result";
      if (!c.legal_name) {
        EXPECT_FALSE(result) << c.file;
        // There is no record to look into, so the field checks below must not be reached.
        continue;
      }
      ASSERT_TRUE(result) << c.file;
      EXPECT_EQ((*result)["legal_name"], c.legal_name) << c.file;
      EXPECT_EQ((*result)["city"], c.city) << c.file;
      EXPECT_EQ((*result)["country"], "FR") << c.file;
      EXPECT_EQ((*result)["source"], kFranceSource);
    } catch (const LookupRefusal& refusal) {
      // Stops on an unexpected refusal, before the next line would compare its message with a null
      // pointer.
      ASSERT_NE(c.refusal, nullptr) << c.file << ": " << refusal.message;
      EXPECT_EQ(refusal.message, c.refusal) << c.file;
    }
  }
}

TEST(FranceRegistry, HeadOfficeDetailsFillTheWholeRecord) {
  const auto answer = recorded("01-siren-active-company.json");
  if (!answer) GTEST_SKIP() << "no recorded answers";
  const auto result = read_france_answer(classify_number("912 345 675"), answer->status, answer->body);
  ASSERT_TRUE(result);
  // The key 65 follows from the SIREN: 912345675 mod 97 is 50, and (12 + 3 × 50) mod 97 = 162 mod
  // 97 = 65.
  EXPECT_EQ((*result)["tax_number"], "FR65912345675");
  EXPECT_EQ((*result)["legal_representative"], "Claire Anne MARTIN") << "the auditor is skipped";
  EXPECT_EQ((*result)["postal_code"], "69002");
  EXPECT_EQ((*result)["company_number"], "912345675");
  // The postal code has its own field, so the address line must not repeat it.
  EXPECT_EQ((*result)["address"].get<std::string>().find("69002"), std::string::npos);
}

TEST(FranceRegistry, MaskedDataIsLeftEmpty) {
  const auto answer = recorded("06-entrepreneur-individuel-non-diffusible.json");
  if (!answer) GTEST_SKIP() << "no recorded answers";
  const auto result = read_france_answer(classify_number("501234785"), answer->status, answer->body);
  ASSERT_TRUE(result);
  for (const auto& [key, value] : result->items()) {
    // get<std::string> throws on any other type, so the loop also requires every field of the
    // record to be a string, with hidden ones empty rather than null.
    EXPECT_EQ(value.get<std::string>().find("NON-DIFFUSIBLE"), std::string::npos) << key;
  }
  EXPECT_EQ((*result)["tax_number"], french_vat_number("501234785")) << "computed when the registry gives none";
}

}  // namespace
}  // namespace calvora::registry
