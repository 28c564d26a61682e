// The review desk's list written as text: the same partners, member for member, as the
// document tree of partner_json gives them, for well-formed and for damaged stored rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/sqlite_database.h"
#include "backend/reseller/partner_list_cache.h"
#include "backend/reseller/partner_records.h"

namespace calvora::reseller {
namespace {

namespace fs = std::filesystem;

constexpr db::Query kAddUser{"test_add_user",
                             "INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at, updated_at)"
                             " VALUES (?1, ?2, 'x', '{}', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')"};
// ?6 is used twice, so a member is created and updated at the same stamp.
constexpr db::Query kAddMember{
    "test_add_member",
    "INSERT INTO cv_reseller_members (user_id, status, profile, registry, language, discount_bps, commission_bps,"
    " credit_limit_cents, tax_mode, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'fr', 3200, 250, 300000, ?5, ?6, ?6)"};

class PartnerListTextTest : public ::testing::Test {
 protected:
  // The comma expression empties and creates the folder before the database file is opened in it,
  // all inside the initialiser list. The test name in the path keeps tests of one process apart.
  PartnerListTextTest()
      : folder_(fs::temp_directory_path() / ("partner-list-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        database_((fs::remove_all(folder_), fs::create_directories(folder_), db::open_sqlite(folder_ / "db.sqlite3"))) {
    // The tables come from the service's own migrations, so the queries under test meet the schema
    // the service declares.
    db::apply_migrations(*database_, app::service_schema().migrations());
  }
  ~PartnerListTextTest() override { fs::remove_all(folder_); }

  // Profile and registry are stored as the text given, without parsing, so a test can plant
  // damaged JSON. The tax mode is a db::Value so that it can be left null.
  void add(const std::string& id, const std::string& email, const std::string& status, const std::string& profile,
           const std::string& registry, const db::Value& tax_mode, const std::string& stamp) {
    database_->transaction([&](db::Connection& c) {
      c.execute(kAddUser, {id, email});
      c.execute(kAddMember, {id, status, profile, registry, tax_mode, stamp});
    });
  }

  // Both forms are read in one transaction, so they describe the same rows.
  std::pair<std::string, nlohmann::json> both() {
    std::string text;
    nlohmann::json tree;
    database_->transaction([&](db::Connection& c) {
      text = partners_reply_text(list_partner_rows(c));
      tree = {{"partners", list_partners_json(c)}};
    });
    return {text, tree};
  }

  PartnerListRevision revision() {
    PartnerListRevision found;
    database_->transaction([&](db::Connection& c) { found = partner_list_revision(c); });
    return found;
  }

  // Takes a script and not a single query, because some steps below hold several statements
  // separated by semicolons.
  void sql(const std::string& script) {
    database_->transaction([&](db::Connection& c) { c.execute_script(script); });
  }

  // Must stay declared before database_: members are initialised in declaration order, and opening
  // the database uses this path.
  fs::path folder_;
  std::unique_ptr<db::Database> database_;
};

TEST_F(PartnerListTextTest, WritesTheTreeByteForByteForRowsTheServiceWrote) {
  // The quotes, the ampersand, the line break and the empty trade name make the text writer prove
  // its escaping against the library's.
  const nlohmann::json profile{{"legal_name", "Atelier \"Durand\" & Fils\nSAS"}, {"email", "a@b.fr"}, {"trade_name", ""}};
  add("u-1", "one@example.com", "active", profile.dump(), nlohmann::json{{"source", "INSEE"}}.dump(), "france_vat",
      "2026-01-02T00:00:00.000Z");
  add("u-2", "two\u00e9@example.com", "pending", profile.dump(), "{}", std::monostate{}, "2026-01-03T00:00:00.000Z");
  const auto [text, tree] = both();
  // Equal bytes require the same key order as well as the same escaping; nlohmann::json writes the
  // keys of an object sorted.
  EXPECT_EQ(text, tree.dump());
  EXPECT_EQ(tree["partners"].size(), 2u);
  // u-2 was added second and comes first because of its status.
  EXPECT_EQ(tree["partners"][0]["user_id"], "u-2");  // pending first
  // A null tax mode leaves the key out instead of writing null.
  EXPECT_FALSE(tree["partners"][0].contains("tax_mode"));
}

TEST_F(PartnerListTextTest, ReadsDamagedStoredObjectsAsEmptyOnesAndEscapesEveryText) {
  // The registry here is valid JSON but an array, and it reads as an empty object just like the
  // unparsable profile.
  add("u-1", "x@example.com", "active", "not json", "[1, 2]", "export", "2026-01-02T00:00:00.000Z");
  // The profile breaks off inside a string, while the registry is a sound object with spaces
  // around it and must keep its content.
  add("u-2", "y@example.com", "active", "{\"legal_name\": \"cut", "  {\"source\": \"GLEIF\"}  ", std::monostate{},
      "2026-01-03T00:00:00.000Z");
  // The id needs escaping for the quote, the backslash and the control character. The byte FF can
  // never occur in valid UTF-8.
  add("u-3\"\\\x01", "z@example.com", "suspended", "{}", "{}", std::string("bad \xff byte"), "2026-01-04T00:00:00.000Z");
  auto [text, tree] = both();
  const auto parsed = nlohmann::json::parse(text);
  // Invalid UTF-8 goes out as U+FFFD, as in every reply.
  for (auto& partner : tree["partners"]) {
    // The tree still holds the raw byte, so it is replaced by EF BF BD, the UTF-8 form of U+FFFD,
    // before the two are compared.
    if (partner["user_id"] == "u-3\"\\\x01") partner["tax_mode"] = "bad \xef\xbf\xbd byte";
  }
  // Compared as parsed values here, not byte for byte.
  EXPECT_EQ(parsed, tree);
  for (const auto& partner : parsed["partners"]) {
    if (partner["user_id"] == "u-1") {
      EXPECT_EQ(partner["profile"], nlohmann::json::object());
      EXPECT_EQ(partner["registry"], nlohmann::json::object());
    }
    if (partner["user_id"] == "u-2") {
      EXPECT_EQ(partner["registry"]["source"], "GLEIF");
    }
  }
}

TEST_F(PartnerListTextTest, AnEmptyDeskIsAnEmptyList) {
  const auto [text, tree] = both();
  EXPECT_EQ(text, "{\"partners\":[]}");
  EXPECT_EQ(text, tree.dump());
}

// Every change the list shows moves its revision on, whoever makes it; changes it does not show
// leave it, so the kept list is served again.
TEST_F(PartnerListTextTest, TheRevisionMovesWithEveryChangeTheListShows) {
  add("u-1", "one@example.com", "active", "{}", "{}", "france_vat", "2026-01-02T00:00:00.000Z");
  const std::string sale_columns =
      "INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, first_name, last_name, email, plan, kind, status,"
      " pricing, public_cents, net_cents, total_cents, public_excl_vat_cents, accepted_at, company_snapshot,"
      " transfer_date, declaration, terms_version, proof_id, created_at, updated_at) VALUES";
  // shown tells whether the partner list displays what the statement changes, and so whether the
  // revision must differ afterwards.
  struct Step {
    const char* what;
    std::string statement;
    bool shown;
  };
  // The steps run in order on one database and build on each other: the sale refers to the proof
  // inserted just before it, the payment step updates that sale, and the last step deletes the
  // member added by the first. Moving or removing one can leave a later statement with no row to
  // change, and the revision would then stand still.
  const std::vector<Step> steps{
      {"a new member", "INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at, updated_at)"
                       " VALUES ('u-2', 'two@example.com', 'x', '{}', 'now', 'now');"
                       " INSERT INTO cv_reseller_members (user_id, profile, discount_bps, commission_bps,"
                       " credit_limit_cents, created_at, updated_at) VALUES ('u-2', '{}', 0, 0, 0, 'now', 'now')",
       true},
      {"a credit limit set by hand", "UPDATE cv_reseller_members SET credit_limit_cents = 5 WHERE user_id = 'u-1'", true},
      {"a sign-in address", "UPDATE auth_users SET email = 'first@example.com' WHERE id = 'u-1'", true},
      {"a sign-in without a change of address", "UPDATE auth_users SET updated_at = 'later' WHERE id = 'u-1'", false},
      {"an account that is no member", "INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at,"
                                       " updated_at) VALUES ('u-3', 'three@example.com', 'x', '{}', 'now', 'now')",
       false},
      {"a notification", "INSERT INTO cv_reseller_notifications (kind, payload, created_at)"
                         " VALUES ('registration', '{}', 'now')",
       false},
      {"a sale behind a balance",
       "INSERT INTO cv_reseller_proofs (id, reseller_id, digest, content_type, size, object_path, created_at)"
       " VALUES ('p-1', 'u-1', 'd', 'application/pdf', 1, 'x', 'now'); " +
           sale_columns +
           " ('s-1', 'u-1', 'r', 'A', 'B', 'c@example.com', 'start', 'new', 'active', '{\"total_cents\": 1200}',"
           " 1000, 800, 1200, 1000, 'now', '{}', '2026-01-01', 'text', '1', 'p-1', 'now', 'now')",
       true},
      {"a payment confirmed", "UPDATE cv_reseller_sales SET payment_status = 'received' WHERE id = 's-1'", true},
      {"a member gone", "DELETE FROM cv_reseller_members WHERE user_id = 'u-2'", true},
  };
  for (const auto& step : steps) {
    // Read again for each step, so a change is measured against the state just before it and not
    // against the start.
    const auto before = revision();
    sql(step.statement);
    EXPECT_EQ(revision() != before, step.shown) << step.what;
  }
}

// A revision has two numbers and a lookup must match both: after storing {3, 2}, neither {3, 3}
// nor {4, 2} finds it. Storing {2, 2} later has no effect because it is older, while {3, 4}
// replaces the kept text, after which {3, 2} is no longer found.
TEST(PartnerListCache, ServesOnlyTheRevisionItWasReadAtAndKeepsTheNewest) {
  PartnerListCache cache;
  EXPECT_EQ(cache.find({1, 1}), nullptr);
  cache.store({3, 2}, std::make_shared<const std::string>("three"));
  ASSERT_NE(cache.find({3, 2}), nullptr);
  EXPECT_EQ(*cache.find({3, 2}), "three");
  EXPECT_EQ(cache.find({3, 3}), nullptr);
  EXPECT_EQ(cache.find({4, 2}), nullptr);
  // A slower reader that read before the last change does not put its older list back.
  cache.store({2, 2}, std::make_shared<const std::string>("two"));
  EXPECT_EQ(*cache.find({3, 2}), "three");
  cache.store({3, 4}, std::make_shared<const std::string>("newer"));
  EXPECT_EQ(cache.find({3, 2}), nullptr);
  EXPECT_EQ(*cache.find({3, 4}), "newer");
}

}  // namespace
}  // namespace calvora::reseller
