// The Polish, VIES and GLEIF recorded answers, read as the lookup reads them:
// one table per registry, every recorded answer in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backend/registry/france_registry.h"
#include "backend/registry/gleif_registry.h"
#include "backend/registry/poland_registry.h"
#include "backend/registry/vies_registry.h"

namespace calvora::registry {
namespace {

namespace fs = std::filesystem;

// The HTTP status travels with the body because the readers take both: an error can arrive with
// status 200 or with 500.
struct Recorded {
  long status = 0;
  nlohmann::json body;
};

// index < 0: the file's one "response"; otherwise that item of its "responses".
std::optional<Recorded> recorded(const char* folder, const char* file, int index = -1) {
  std::ifstream in(fs::path(CALVORA_REGISTRY_FIXTURES_DIR) / folder / file);
  // An absent file gives an empty result, which the tests turn into a skip. A file that is there
  // but isn't valid JSON throws from parse and fails the test instead.
  if (!in) return std::nullopt;
  const auto fixture = nlohmann::json::parse(in);
  // The fixture is const, so this lookup can't add a key: "response", or the item at the index,
  // has to be in the file.
  const auto& answer = index < 0 ? fixture["response"] : fixture["responses"][index];
  // The body is copied out, since `answer` refers into the local fixture that ends with this
  // function.
  return Recorded{answer["status"].get<long>(), answer["body"]};
}

// Runs one read; the refusal message, or "" when a result came back (stored in `result`).
template <typename Read>
std::string outcome_of(Read read, nlohmann::json& result) {
  // Only a LookupRefusal becomes a message. Another exception, such as a JSON type error inside a
  // reader, passes through and fails the test, so a reader can't hide a crash as a refusal.
  try {
    result = read();
    return {};
  } catch (const LookupRefusal& refusal) {
    return refusal.message;
  }
}

// One row of a registry table. The last three fields stay null for a refusal and are not compared
// then.
struct Case {
  const char* file;
  int index;
  const char* typed;
  const char* refusal;  // "" for a result
  const char* legal_name = nullptr;
  const char* city = nullptr;
  const char* postal_code = nullptr;
};

// Only an answer about the number itself tells the user that the number is wrong, unknown or
// closed. A bad request of ours, a daily limit or a reload becomes kSearchUnavailable, so a valid
// number isn't blamed for them.
TEST(PolandRegistry, AnswersBecomeResultsOrRefusals) {
  const Case cases[] = {
      {"01-search-nip-active-company.json", -1, "5271234563", "",
       "PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ", "WARSZAWA", "00-838"},
      {"02-search-nip-with-representatives.json", -1, "6319876547", "", "FABRYKA NARZĘDZI SPÓŁKA AKCYJNA",
       "KATOWICE", "40-020"},
      {"03-search-nip-removed.json", -1, "9512345675", kCompanyClosed},
      {"04-search-nip-not-found.json", -1, "1234563218", kNipNotFound},
      {"05-errors.json", 0, "5271234563", kInvalidNip},          // WL-115
      {"05-errors.json", 3, "5271234563", kSearchUnavailable},   // WL-101: our request was wrong
      {"05-errors.json", 7, "5271234563", kSearchUnavailable},   // WL-191: daily limit
      {"05-errors.json", 8, "5271234563", kSearchUnavailable},   // WL-196: reload
      {"05-errors.json", 9, "5271234563", kSearchUnavailable},   // WL-100
  };
  for (const auto& c : cases) {
    const auto answer = recorded("pl-wl-api", c.file, c.index);
    // Skipping leaves the whole test, not just this row, so the rows after it don't run either.
    if (!answer) GTEST_SKIP() << "no recorded answers at " << CALVORA_REGISTRY_FIXTURES_DIR;
    nlohmann::json result;
    // classify_number runs inside the lambda, so a refusal from it would be caught like one from
    // the reader. Capturing by reference works because outcome_of calls the lambda before it
    // returns.
    const auto refusal = outcome_of(
        [&] { return read_poland_answer(classify_number(c.typed), answer->status, answer->body); }, result);
    EXPECT_EQ(refusal, c.refusal) << c.file << " #" << c.index;
    // A refused row has null expectations and an empty result, so the comparisons below must not
    // be reached.
    if (!refusal.empty()) continue;
    EXPECT_EQ(result["legal_name"], c.legal_name) << c.file;
    EXPECT_EQ(result["city"], c.city) << c.file;
    EXPECT_EQ(result["postal_code"], c.postal_code) << c.file;
    EXPECT_EQ(result["country"], "PL") << c.file;
    // The number is typed without a country here and the result adds it: 5271234563 becomes
    // PL5271234563. The VIES rows are typed with their prefix and come back unchanged.
    EXPECT_EQ(result["tax_number"], std::string("PL") + c.typed) << c.file;
    EXPECT_EQ(result["source"], kPolandSource);
  }
}

TEST(PolandRegistry, StreetAndRepresentative) {
  const auto answer = recorded("pl-wl-api", "02-search-nip-with-representatives.json");
  if (!answer) GTEST_SKIP() << "no recorded answers";
  const auto result = read_poland_answer(classify_number("6319876547"), answer->status, answer->body);
  // The address holds only the street and number. The postal code and city of this same answer are
  // separate fields, checked in the table above.
  EXPECT_EQ(result["address"], "UL. PRZEMYSŁOWA 12");
  EXPECT_EQ(result["legal_representative"], "ANNA NOWAK");
  // The number goes into the path and the date into the query, written year first.
  EXPECT_EQ(poland_search_path("6319876547", "2026-05-19"), "/api/search/nip/6319876547?date=2026-05-19");
}

TEST(PolandRegistry, MalformedAnswersAreUnavailable) {
  const auto nip = classify_number("5271234563");
  // Each text is valid JSON of the wrong shape, down to a subject that is a number. The reader has
  // to check types before it reads, or a JSON type error would escape outcome_of.
  for (const auto* text : {"[]", "{}", R"({"result":"x"})", R"({"result":{"subject":7}})", "null"}) {
    nlohmann::json result;
    EXPECT_EQ(outcome_of([&] { return read_poland_answer(nip, 200, nlohmann::json::parse(text)); }, result),
              kSearchUnavailable)
        << text;
  }
}

// A valid number without details is still a result, with empty name, city and postal code, because
// a member state may confirm a number and withhold the rest. An error envelope isn't judged by its
// status: it arrives with 200 as well as 500. INVALID_INPUT is the one that says something about
// the number, so it counts as invalid.
TEST(ViesRegistry, AnswersBecomeResultsOrRefusals) {
  const Case cases[] = {
      {"01-post-valid-fr.json", -1, "FR65912345675", "", "SAS ATELIER NUMERIQUE DU RHONE", "LYON", "69002"},
      {"02-post-valid-de-no-details.json", -1, "DE136695976", "", "", "", ""},
      {"03-post-invalid.json", -1, "DE136695976", kViesInvalid},
      {"04-post-error-envelope.json", 0, "DE136695976", kViesUnconfirmed},  // 200 with an error envelope
      {"04-post-error-envelope.json", 1, "DE136695976", kViesUnconfirmed},  // 500 MS_UNAVAILABLE
      {"04-post-error-envelope.json", 2, "DE136695976", kViesInvalid},      // INVALID_INPUT
  };
  for (const auto& c : cases) {
    const auto answer = recorded("eu-vies", c.file, c.index);
    if (!answer) GTEST_SKIP() << "no recorded answers at " << CALVORA_REGISTRY_FIXTURES_DIR;
    nlohmann::json result;
    const auto refusal = outcome_of(
        [&] { return read_vies_answer(classify_number(c.typed), answer->status, answer->body); }, result);
    EXPECT_EQ(refusal, c.refusal) << c.file << " #" << c.index;
    if (!refusal.empty()) continue;
    EXPECT_EQ(result["legal_name"], c.legal_name) << c.file;
    EXPECT_EQ(result["city"], c.city) << c.file;
    EXPECT_EQ(result["postal_code"], c.postal_code) << c.file;
    EXPECT_EQ(result["tax_number"], c.typed) << c.file;
    EXPECT_EQ(result["source"], kViesSource);
  }
}

TEST(ViesRegistry, VerdictForApproval) {
  struct Verdict {
    const char* file;
    int index;
    // Empty means that no verdict could be reached. It must stay apart from false, or an outage
    // would look like an invalid number.
    std::optional<bool> valid;
  };
  const Verdict cases[] = {
      {"01-post-valid-fr.json", -1, true},
      {"03-post-invalid.json", -1, false},
      {"04-post-error-envelope.json", 0, std::nullopt},
      {"04-post-error-envelope.json", 1, std::nullopt},
      {"04-post-error-envelope.json", 2, false},
  };
  for (const auto& c : cases) {
    const auto answer = recorded("eu-vies", c.file, c.index);
    if (!answer) GTEST_SKIP() << "no recorded answers";
    EXPECT_EQ(read_vies_verdict(answer->status, answer->body), c.valid) << c.file << " #" << c.index;
  }
  // With exceptions turned off, parse returns a discarded value for text that isn't JSON. This
  // stands for a gateway answering with an empty object or an HTML page, and both must give no
  // verdict instead of throwing.
  EXPECT_EQ(read_vies_verdict(502, nlohmann::json::parse("{}", nullptr, false)), std::nullopt);
  EXPECT_EQ(read_vies_verdict(200, nlohmann::json::parse("<html>", nullptr, false)), std::nullopt);
}

TEST(ViesRegistry, AddressLinesAndGreekPrefix) {
  // The space before the line break and the final line break are there to be trimmed. The last
  // line is then split after the postal code, and "MI" stays with the city.
  const nlohmann::json body = {{"valid", true}, {"name", "ESEMPIO"}, {"address", "VIA GARIBALDI 7 \n20121 MILANO MI\n"}};
  const auto italian = read_vies_answer(classify_number("IT00743110157"), 200, body);
  EXPECT_EQ(italian["address"], "VIA GARIBALDI 7");
  EXPECT_EQ(italian["postal_code"], "20121");
  EXPECT_EQ(italian["city"], "MILANO MI");
  // The Dutch postal code contains a space itself. Splitting at the first space would give "1234"
  // and "AB AMSTERDAM".
  const nlohmann::json dutch = {{"valid", true}, {"address", "KERKSTRAAT 1\n1234 AB AMSTERDAM"}};
  const auto netherlands = read_vies_answer(classify_number("NL123456789B01"), 200, dutch);
  EXPECT_EQ(netherlands["postal_code"], "1234 AB");
  EXPECT_EQ(netherlands["city"], "AMSTERDAM");
  const auto greek = classify_number("GR094259216");
  // VIES knows Greece as EL, while the result uses the country code GR, so the prefix is changed
  // for the request only. The next check also shows that an answer with neither name nor address
  // is accepted.
  EXPECT_EQ(nlohmann::json::parse(vies_request_body(greek))["countryCode"], "EL");
  EXPECT_EQ(read_vies_answer(greek, 200, {{"valid", true}})["country"], "GR");
}

TEST(GleifRegistry, AnswersBecomeResultsOrRefusals) {
  struct GleifCase {
    const char* file;
    int index;
    // Chooses the reader: true for a search by registration number, false for a single record
    // fetched by its LEI.
    bool search;
    const char* refusal;
    const char* legal_name = nullptr;
    const char* city = nullptr;
    const char* country = nullptr;
  };
  // A search gives a result only when it points to one company. Several jurisdictions are refused
  // instead of taking the first match, since the same registration number can belong to unrelated
  // companies.
  const GleifCase cases[] = {
      {"01-lei-record-fr.json", -1, false, "", "ATELIER NUMERIQUE DU RHONE", "LYON", "FR"},
      {"02-search-registration-cn-one-match.json", -1, true, "", "上海示例软件有限公司", "上海市", "CN"},
      {"03-search-registration-us-several-jurisdictions.json", -1, true, kSeveralJurisdictions},
      {"04-search-no-match.json", -1, true, kNoLeiCompany},
      {"05-lei-record-inactive.json", -1, false, kCompanyClosed},
      {"06-errors.json", 0, false, kLeiNotFound},
      {"06-errors.json", 1, true, kSearchUnavailable},
      {"06-errors.json", 2, false, kSearchUnavailable},
  };
  for (const auto& c : cases) {
    const auto answer = recorded("gleif", c.file, c.index);
    if (!answer) GTEST_SKIP() << "no recorded answers at " << CALVORA_REGISTRY_FIXTURES_DIR;
    nlohmann::json result;
    const auto refusal = outcome_of(
        [&] {
          return c.search ? read_gleif_search(answer->status, answer->body)
                          : read_gleif_record(answer->status, answer->body);
        },
        result);
    EXPECT_EQ(refusal, c.refusal) << c.file << " #" << c.index;
    if (!refusal.empty()) continue;
    EXPECT_EQ(result["legal_name"], c.legal_name) << c.file;
    EXPECT_EQ(result["city"], c.city) << c.file;
    EXPECT_EQ(result["country"], c.country) << c.file;
    EXPECT_EQ(result["source"], kGleifSource);
  }
}

TEST(GleifRegistry, RecordDetailsAndQuery) {
  const auto answer = recorded("gleif", "01-lei-record-fr.json");
  if (!answer) GTEST_SKIP() << "no recorded answers";
  const auto result = read_gleif_record(answer->status, answer->body);
  EXPECT_EQ(result["trade_name"], "ANR STUDIO");
  EXPECT_EQ(result["address"], "12 RUE DE LA REPUBLIQUE");
  EXPECT_EQ(result["postal_code"], "69002");
  EXPECT_EQ(result["company_number"], "912 345 675");
  // The typed value is split: US goes to the country filter and 4763016 to the registration
  // number. The square brackets of the filter names have to be percent-encoded as %5B and %5D.
  EXPECT_EQ(gleif_search_path(classify_number("US4763016")),
            "/lei-records?filter%5Bentity.registeredAs%5D=4763016&filter%5Bentity.legalAddress.country%5D=US"
            "&page%5Bsize%5D=10");
}

TEST(GleifRegistry, BranchesAndDuplicatesDoNotMakeSeveralJurisdictions) {
  auto answer = recorded("gleif", "03-search-registration-us-several-jurisdictions.json");
  if (!answer) GTEST_SKIP() << "no recorded answers";
  // Each edit is made on its own copy of the recorded body, so the second check doesn't inherit
  // the branch from the first. Marking the second item as a branch leaves only the first company.
  auto as_branch = answer->body;
  as_branch["data"][1]["attributes"]["entity"]["category"] = "BRANCH";
  EXPECT_EQ(read_gleif_search(200, as_branch)["legal_name"], "NORTHWIND TRADING INC.");
  auto as_duplicate = answer->body;
  // Here the first item drops out and the second is returned, so the reader must pick the
  // remaining candidate and not simply item 0.
  as_duplicate["data"][0]["attributes"]["registration"]["status"] = "DUPLICATE";
  EXPECT_EQ(read_gleif_search(200, as_duplicate)["legal_name"], "NORTHWIND LOGISTICS LLC");
}

}  // namespace
}  // namespace calvora::registry
