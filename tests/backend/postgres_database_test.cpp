// The PostgreSQL driver against a real server: the scratch cluster of
// scripts/postgres_scratch.sh (CALVORA_TEST_POSTGRES_URL). Each test works in
// a schema of its own. Without the server the driver's tests are skipped; the
// dialect rules need none.
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/postgres_database.h"
#include "backend/db/postgres_dialect.h"

namespace calvora::db {
namespace {

constexpr std::size_t kPoolSize = 3;
constexpr const char* kServerVariable = "CALVORA_TEST_POSTGRES_URL";

TEST(PostgresDialect, ParametersAndIntegersOutsideQuotesOnly) {
  EXPECT_EQ(postgres_parameters("SELECT a FROM t WHERE b = ?1 AND c IN (?2, ?12) AND d = '?3' AND \"?4\" = 1"),
            "SELECT a FROM t WHERE b = $1 AND c IN ($2, $12) AND d = '?3' AND \"?4\" = 1");
  EXPECT_EQ(postgres_parameters("SELECT 'it''s ?1', ?2"), "SELECT 'it''s ?1', $2");
  EXPECT_EQ(postgres_script("CREATE TABLE t (n INTEGER NOT NULL, INTEGERS TEXT, label TEXT DEFAULT 'INTEGER',"
                            " m INTEGER);"),
            "CREATE TABLE t (n BIGINT NOT NULL, INTEGERS TEXT, label TEXT DEFAULT 'INTEGER', m BIGINT);");
  EXPECT_EQ(postgres_script("CREATE FUNCTION f() RETURNS INTEGER AS $$ SELECT CAST(1 AS INTEGER) $$"),
            "CREATE FUNCTION f() RETURNS BIGINT AS $$ SELECT CAST(1 AS BIGINT) $$");
}

class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv(kServerVariable);
    if (!server || !*server) GTEST_SKIP() << kServerVariable << " is not set (run under scripts/postgres_scratch.sh)";
    const std::string url = server;
    schema_ = "t_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto& c : schema_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    admin_ = open_postgres(url, 1);
    admin_->transaction([&](Connection& c) {
      c.execute_script("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
    });
    const char joiner = url.find('?') == std::string::npos ? '?' : '&';
    database_ = open_postgres(url + joiner + "options=-csearch_path%3D" + schema_, kPoolSize);
  }
  void TearDown() override {
    database_.reset();
    if (admin_) admin_->transaction([&](Connection& c) { c.execute_script("DROP SCHEMA " + schema_ + " CASCADE"); });
  }

  std::string schema_;
  std::unique_ptr<Database> admin_;
  std::unique_ptr<Database> database_;
};

constexpr Query kCreate{"create", "CREATE TABLE t (id BIGINT PRIMARY KEY, name TEXT NOT NULL UNIQUE, ratio DOUBLE PRECISION)"};
constexpr Query kInsert{"insert", "INSERT INTO t (id, name, ratio) VALUES (?1, ?2, ?3)"};
constexpr Query kByName{"by_name", "SELECT id, name, ratio FROM t WHERE name = ?1"};
constexpr Query kCount{"count", "SELECT count(*) AS n, SUM(id) AS total FROM t"};

TEST_F(PostgresTest, ValuesRoundTripAndFailuresRollBackWithTheirKind) {
  database_->execute(kCreate);
  const std::string name = "o'brien \"quoted\" ü ?1 $1";
  database_->execute(kInsert, {std::int64_t{9'007'199'254'740'993}, name, 0.25});
  database_->execute(kInsert, {std::int64_t{-1}, std::string("null ratio"), std::monostate{}});

  const auto row = database_->query_one(kByName, {name});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->integer("id"), 9'007'199'254'740'993);
  EXPECT_EQ(row->text("name"), name);
  EXPECT_DOUBLE_EQ(std::get<double>(row->value("ratio")), 0.25);
  EXPECT_TRUE(database_->query_one(kByName, {std::string("null ratio")})->is_null("ratio"));
  EXPECT_FALSE(database_->query_one(kByName, {std::string("nobody")}));

  bool called_back = false;
  try {
    database_->transaction([&](Connection& c) {
      c.execute(kInsert, {std::int64_t{2}, std::string("two"), 1.0});
      c.after_commit([&] { called_back = true; });
      c.execute(kInsert, {std::int64_t{3}, name, 1.0});  // UNIQUE
    });
    FAIL() << "expected a constraint error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.kind(), DatabaseError::Kind::constraint) << error.what();
  }
  EXPECT_FALSE(called_back);
  const auto counted = database_->query_one(kCount);
  EXPECT_EQ(counted->integer("n"), 2) << "the failed transaction left nothing";
  EXPECT_EQ(counted->integer("total"), 9'007'199'254'740'992) << "an integer SUM reads as an integer";

  // A failure kept inside a savepoint lets the transaction go on; one caught
  // without a savepoint cannot be committed as if nothing had happened.
  database_->transaction([&](Connection& c) {
    EXPECT_THROW(c.savepoint([&] {
      c.execute(kInsert, {std::int64_t{4}, std::string("undone with its part"), 1.0});
      c.execute(kInsert, {std::int64_t{5}, name, 1.0});
    }),
                 DatabaseError);
    c.execute(kInsert, {std::int64_t{6}, std::string("six"), 1.0});
  });
  EXPECT_TRUE(database_->query_one(kByName, {std::string("six")}));
  EXPECT_FALSE(database_->query_one(kByName, {std::string("undone with its part")}));
  EXPECT_THROW(database_->transaction([&](Connection& c) {
    c.execute(kInsert, {std::int64_t{7}, std::string("seven"), 1.0});
    try {
      c.execute(kInsert, {std::int64_t{8}, name, 1.0});
    } catch (const DatabaseError&) {
    }
  }),
               DatabaseError);
  EXPECT_FALSE(database_->query_one(kByName, {std::string("seven")}));
  database_->execute({"tidy", "DELETE FROM t WHERE id = 6"});

  // A connection that failed mid-transaction goes back to the pool usable.
  for (std::size_t i = 0; i < kPoolSize * 2; ++i) {
    EXPECT_THROW(database_->execute({"bad", "SELECT no_such_column FROM t"}), DatabaseError);
    EXPECT_EQ(database_->query_one(kCount)->integer("n"), 2);
  }
}

// Read, then write what was read: without the isolation SQLite's single
// writer gives, concurrent transactions would draw the same number.
TEST_F(PostgresTest, ConcurrentReadThenWriteTransactionsBehaveAsIfOneAfterAnother) {
  database_->execute({"create", "CREATE TABLE numbers (n BIGINT PRIMARY KEY)"});
  constexpr Query kLast{"last", "SELECT COALESCE(MAX(n), 0) AS n FROM numbers"};
  constexpr Query kTake{"take", "INSERT INTO numbers (n) VALUES (?1)"};
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        try {
          database_->transaction([&](Connection& c) {
            const auto last = c.query_one(kLast)->integer("n");
            c.execute(kTake, {last + 1});
          });
        } catch (const DatabaseError&) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const auto row = database_->query_one({"summary", "SELECT count(*) AS n, MAX(n) AS top FROM numbers"});
  EXPECT_EQ(row->integer("n"), kThreads * kEach);
  EXPECT_EQ(row->integer("top"), kThreads * kEach) << "no gap, no number drawn twice";
}

TEST_F(PostgresTest, TheServiceSchemaAppliesOnceAndItsTriggersAndJsonCheckWork) {
  const auto migrations = app::service_schema().migrations();
  apply_migrations(*database_, migrations);
  apply_migrations(*database_, migrations);
  EXPECT_EQ(database_->query_one({"versions", "SELECT count(*) AS n FROM cv_schema_migrations"})->integer("n"),
            static_cast<std::int64_t>(migrations.size()));

  constexpr Query kRevisions{"revisions",
                             "SELECT (SELECT revision FROM cv_reseller_partner_revision) AS members,"
                             " (SELECT COALESCE(MAX(revision), 0) FROM cv_reseller_sales_revisions WHERE scope = '*')"
                             " AS sales"};
  // Each write below moves the revision it belongs to on, whoever writes it.
  const struct {
    Query write;
    const char* revision;
  } writes[] = {
      {{"user", "INSERT INTO auth_users (id, email, password_hash, created_at, updated_at)"
                " VALUES ('u1', 'a@example.com', 'x', 'now', 'now')"},
       nullptr},
      {{"member", "INSERT INTO cv_reseller_members (user_id, profile, discount_bps, commission_bps,"
                  " credit_limit_cents, created_at, updated_at) VALUES ('u1', '{}', 0, 0, 0, 'now', 'now')"},
       "members"},
      {{"member_update", "UPDATE cv_reseller_members SET status = 'active' WHERE user_id = 'u1'"}, "members"},
      {{"email", "UPDATE auth_users SET email = 'b@example.com' WHERE id = 'u1'"}, "members"},
      {{"totals", "INSERT INTO cv_reseller_sales_totals (scope, recorded) VALUES ('*', 1)"}, "sales"},
      {{"totals_update", "UPDATE cv_reseller_sales_totals SET recorded = 2 WHERE scope = '*'"}, "sales"},
      {{"totals_delete", "DELETE FROM cv_reseller_sales_totals WHERE scope = '*'"}, "sales"},
  };
  for (const auto& [write, revision] : writes) {
    const auto before = database_->query_one(kRevisions);
    database_->execute(write);
    if (revision) {
      EXPECT_GT(database_->query_one(kRevisions)->integer(revision), before->integer(revision)) << write.name;
    }
  }

  const auto notification = database_->query_one(
      {"note", "INSERT INTO cv_reseller_notifications (kind, payload, created_at) VALUES ('registration', '{}', 'now')"
               " RETURNING id"});
  EXPECT_GT(notification->integer("id"), 0);

  const auto checked = database_->query_one(
      {"json", "SELECT json_valid('{\"a\": [1, 2]}') AS object, json_valid('{\"a\":') AS broken,"
               " json_valid(NULL) AS missing"});
  EXPECT_EQ(checked->integer("object"), 1);
  EXPECT_EQ(checked->integer("broken"), 0);
  EXPECT_EQ(checked->integer("missing"), 0);
}

TEST_F(PostgresTest, ProcessesStartingAtOnceApplyEachVersionOnce) {
  const char* server = std::getenv(kServerVariable);
  const std::string url = std::string(server) + (std::string(server).find('?') == std::string::npos ? "?" : "&") +
                          "options=-csearch_path%3D" + schema_;
  constexpr int kProcesses = 3;
  std::vector<std::unique_ptr<Database>> databases;
  for (int i = 0; i < kProcesses; ++i) databases.push_back(open_postgres(url, 1));
  std::atomic<int> failures = 0;
  std::vector<std::thread> starts;
  for (auto& database : databases) {
    starts.emplace_back([&] {
      try {
        apply_migrations(*database, app::service_schema().migrations());
      } catch (const DatabaseError&) {
        ++failures;
      }
    });
  }
  for (auto& start : starts) start.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(database_->query_one({"versions", "SELECT count(*) AS n FROM cv_schema_migrations"})->integer("n"),
            static_cast<std::int64_t>(app::service_schema().migrations().size()));
}

}  // namespace
}  // namespace calvora::db
