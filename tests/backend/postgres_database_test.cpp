// The PostgreSQL driver against a real server: the scratch cluster of
// scripts/postgres_scratch.sh (CALVORA_TEST_POSTGRES_URL). Each test works in
// a schema of its own. Without the server the driver's tests are skipped; the
// dialect rules need none.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/postgres_database.h"
#include "backend/db/postgres_dialect.h"
#include "backend/mail/outbox.h"
#include "backend/storage/database_bucket_store.h"

namespace calvora::db {
namespace {

// Loops below run past this number on purpose, so that connections are used again after a failure
// or shared between threads.
constexpr std::size_t kPoolSize = 3;
constexpr const char* kServerVariable = "CALVORA_TEST_POSTGRES_URL";

// The question marks in single quotes are text and those in double quotes are a name, so both
// stay; ?12 must become $12 as a whole, not $1 followed by a 2.
TEST(PostgresDialect, ParametersAndIntegersOutsideQuotesOnly) {
  EXPECT_EQ(postgres_parameters("SELECT a FROM t WHERE b = ?1 AND c IN (?2, ?12) AND d = '?3' AND \"?4\" = 1"),
            "SELECT a FROM t WHERE b = $1 AND c IN ($2, $12) AND d = '?3' AND \"?4\" = 1");
  // The doubled quote does not end the literal, so ?1 is still inside it and ?2 is the first real
  // parameter.
  EXPECT_EQ(postgres_parameters("SELECT 'it''s ?1', ?2"), "SELECT 'it''s ?1', $2");
  // INTEGER is replaced as a whole word: the column called INTEGERS and the quoted default keep
  // their spelling.
  EXPECT_EQ(postgres_script("CREATE TABLE t (n INTEGER NOT NULL, INTEGERS TEXT, label TEXT DEFAULT 'INTEGER',"
                            " m INTEGER);"),
            "CREATE TABLE t (n BIGINT NOT NULL, INTEGERS TEXT, label TEXT DEFAULT 'INTEGER', m BIGINT);");
  // A dollar-quoted function body is code, so unlike a quoted literal it is rewritten too.
  EXPECT_EQ(postgres_script("CREATE FUNCTION f() RETURNS INTEGER AS $$ SELECT CAST(1 AS INTEGER) $$"),
            "CREATE FUNCTION f() RETURNS BIGINT AS $$ SELECT CAST(1 AS BIGINT) $$");
}

// Gives a test its own schema and a pool whose connections resolve unqualified names in it. A
// separate admin connection, without that search path, creates the schema before the pool opens
// and drops it after the pool is closed.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv(kServerVariable);
    if (!server || !*server) GTEST_SKIP() << kServerVariable << " is not set (run under scripts/postgres_scratch.sh)";
    const std::string url = server;
    schema_ = "t_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // PostgreSQL folds unquoted names to lower case, so this keeps schema_ spelled as the server
    // stores it.
    for (auto& c : schema_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    admin_ = open_postgres(url, 1);
    admin_->transaction([&](Connection& c) {
      c.execute_script("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
    });
    // The URL may already carry parameters; a second question mark would break it.
    const char joiner = url.find('?') == std::string::npos ? '?' : '&';
    schema_url_ = url + joiner + "options=-csearch_path%3D" + schema_;
    database_ = open_postgres(schema_url_, kPoolSize);
  }
  void TearDown() override {
    database_.reset();
    // After a skipped SetUp there is no admin connection and no schema to drop.
    if (admin_) admin_->transaction([&](Connection& c) { c.execute_script("DROP SCHEMA " + schema_ + " CASCADE"); });
  }

  std::string schema_;
  std::string schema_url_;  // the server, with this test's schema first on the search path
  std::unique_ptr<Database> admin_;
  std::unique_ptr<Database> database_;
};

// The UNIQUE name is what the tests break when they need a constraint error that a valid id cannot
// prevent.
constexpr Query kCreate{"create", "CREATE TABLE t (id BIGINT PRIMARY KEY, name TEXT NOT NULL UNIQUE, ratio DOUBLE PRECISION)"};
constexpr Query kInsert{"insert", "INSERT INTO t (id, name, ratio) VALUES (?1, ?2, ?3)"};
constexpr Query kByName{"by_name", "SELECT id, name, ratio FROM t WHERE name = ?1"};
// PostgreSQL sums BIGINT columns as NUMERIC, so total also tests that such a result can be read as
// an integer.
constexpr Query kCount{"count", "SELECT count(*) AS n, SUM(id) AS total FROM t"};

TEST_F(PostgresTest, ValuesRoundTripAndFailuresRollBackWithTheirKind) {
  database_->execute(kCreate);
  // Quotes, a non-ASCII letter and text that looks like parameters in both styles: the value must
  // reach the table untouched by the rewriting of ?1 to $1.
  const std::string name = "o'brien \"quoted\" ü ?1 $1";
  // This is 2^53 + 1, which a double cannot hold; a detour through one would give a number ending
  // in 992.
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
    // The first insert is valid and the second breaks UNIQUE, so the transaction has work to undo
    // and a registered callback that must not run.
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
  // 9007199254740993 plus the -1 of the second row.
  EXPECT_EQ(counted->integer("total"), 9'007'199'254'740'992) << "an integer SUM reads as an integer";

  // A failure kept inside a savepoint lets the transaction go on; one caught
  // without a savepoint cannot be committed as if nothing had happened.
  database_->transaction([&](Connection& c) {
    // Row 5 repeats a name and fails, and row 4 goes with it because both are inside the
    // savepoint. The transaction around them stays usable, so row 6 commits.
    EXPECT_THROW(c.savepoint([&] {
      c.execute(kInsert, {std::int64_t{4}, std::string("undone with its part"), 1.0});
      c.execute(kInsert, {std::int64_t{5}, name, 1.0});
    }),
                 DatabaseError);
    c.execute(kInsert, {std::int64_t{6}, std::string("six"), 1.0});
  });
  EXPECT_TRUE(database_->query_one(kByName, {std::string("six")}));
  EXPECT_FALSE(database_->query_one(kByName, {std::string("undone with its part")}));
  // The callback swallows the error and returns normally, but the server has already aborted the
  // transaction. The driver has to report that, or the caller would believe that row 7 was stored.
  EXPECT_THROW(database_->transaction([&](Connection& c) {
    c.execute(kInsert, {std::int64_t{7}, std::string("seven"), 1.0});
    try {
      c.execute(kInsert, {std::int64_t{8}, name, 1.0});
    } catch (const DatabaseError&) {
    }
  }),
               DatabaseError);
  EXPECT_FALSE(database_->query_one(kByName, {std::string("seven")}));
  // Back to the two rows that the loop below counts.
  database_->execute({"tidy", "DELETE FROM t WHERE id = 6"});

  // A connection that failed mid-transaction goes back to the pool usable.
  for (std::size_t i = 0; i < kPoolSize * 2; ++i) {
    EXPECT_THROW(database_->execute({"bad", "SELECT no_such_column FROM t"}), DatabaseError);
    EXPECT_EQ(database_->query_one(kCount)->integer("n"), 2);
  }
}

// A transaction's BEGIN travels with its first statement: that statement runs
// inside the transaction, also when it is the one that fails, and the
// connection goes on; a transaction without statements still commits.
TEST_F(PostgresTest, TheFirstStatementRunsInsideItsTransaction) {
  // now() stands still within a transaction, so equal values prove that both reads share one.
  constexpr Query kStarted{"started", "SELECT CAST(now() AS TEXT) AS t"};  // when the transaction began
  database_->transaction([&](Connection& c) {
    const auto first = c.query_one(kStarted)->text("t");
    // Long enough for a second transaction, if there were one, to show another start time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(c.query_one(kStarted)->text("t"), first) << "both statements in one transaction";
  });
  bool committed = false;
  // No statement is sent, so no BEGIN travels either, yet the work counts as committed and its
  // callback runs.
  database_->transaction([&](Connection& c) { c.after_commit([&] { committed = true; }); });
  EXPECT_TRUE(committed);

  database_->execute(kCreate);
  database_->execute(kInsert, {std::int64_t{1}, std::string("one"), 1.0});
  struct Case {
    const char* what;
    Query first;
    Params params;
    DatabaseError::Kind kind;
  };
  // In both cases the failing statement is the first, the one that carries BEGIN. They differ in
  // the kind reported: a broken constraint or any other error.
  const Case cases[] = {
      {"a constraint", kInsert, {std::int64_t{2}, std::string("one"), 1.0}, DatabaseError::Kind::constraint},
      {"a bad column", {"bad", "SELECT no_such_column FROM t"}, {}, DatabaseError::Kind::other},
  };
  for (const auto& failing : cases) {
    try {
      database_->transaction([&](Connection& c) { c.execute(failing.first, failing.params); });
      // ADD_FAILURE lets the loop go on, so the rest of the case and the next one are still
      // checked.
      ADD_FAILURE() << failing.what << ": expected an error";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.kind(), failing.kind) << failing.what << ": " << error.what();
    }
    // Two statements on a connection that has just failed. The row is inserted and deleted again,
    // which leaves the count at 1 for the next case.
    database_->transaction([&](Connection& c) {
      c.execute(kInsert, {std::int64_t{3}, std::string("three"), 1.0});
      c.execute({"undo", "DELETE FROM t WHERE id = 3"});
    });
    EXPECT_EQ(database_->query_one(kCount)->integer("n"), 1) << "after " << failing.what;
  }
}

// Reads announced ahead travel with the next statement: each answers its own
// query and parameters, one never asked for goes with its work (the next
// reads afresh), and one that fails fails the transaction.
TEST_F(PostgresTest, ReadsAnnouncedAheadAnswerTheirOwnQuery) {
  // Changes the row behind the reader's back, so that an answer kept too long can be told from a
  // fresh one.
  constexpr Query kRatio{"ratio", "UPDATE t SET ratio = ?2 WHERE name = ?1"};
  database_->execute(kCreate);
  database_->execute(kInsert, {std::int64_t{1}, std::string("one"), 1.0});
  database_->execute(kInsert, {std::int64_t{2}, std::string("two"), 2.0});
  database_->transaction([&](Connection& c) {
    // Announced as two, one, count and asked for in the reverse order, so answers have to be
    // matched by query and parameters, not by position.
    c.prefetch(kByName, {std::string("two")});
    c.prefetch(kByName, {std::string("one")});
    c.prefetch(kCount);
    EXPECT_EQ(c.query_one(kCount)->integer("n"), 2);
    EXPECT_EQ(c.query_one(kByName, {std::string("one")})->integer("id"), 1);
    EXPECT_EQ(c.query_one(kByName, {std::string("two")})->integer("id"), 2);
    // Same query as two of the announced reads but other parameters: it must not be given one of
    // their rows.
    EXPECT_FALSE(c.query_one(kByName, {std::string("three")}));
  });

  // In a transaction and in reads on their own alike; one thread, so the same connection each time.
  using Work = std::function<void(Connection&)>;
  const std::pair<const char*, std::function<void(const Work&)>> modes[] = {
      {"transaction", [&](const Work& work) { database_->transaction(work); }},
      {"independent reads", [&](const Work& work) { database_->independent_reads(work); }},
  };
  // The row starts at 1.0 and the modes write 0.5 and then 0.25, so a row left over from before
  // the write differs from the expected one in both.
  double ratio = 0.5;
  for (const auto& [mode, run] : modes) {
    // The read of one travels with the count but is never asked for, so its answer is still
    // unclaimed when the work ends.
    run([&](Connection& c) {
      c.prefetch(kByName, {std::string("one")});
      c.query_one(kCount);
    });
    database_->execute(kRatio, {std::string("one"), ratio});
    // The same query and parameters as the unclaimed read. An answer carried over from the earlier
    // work would hold the ratio from before the update.
    run([&](Connection& c) {
      EXPECT_DOUBLE_EQ(std::get<double>(c.query_one(kByName, {std::string("one")})->value("ratio")), ratio) << mode;
    });
    ratio /= 2;
  }

  // Nobody asks for the bad read, but it still fails the transaction, so the update sent with it
  // is undone and two keeps its 2.0.
  EXPECT_THROW(database_->transaction([&](Connection& c) {
    c.prefetch({"bad", "SELECT no_such_column FROM t"});
    c.execute(kRatio, {std::string("two"), 0.25});
  }),
               DatabaseError);
  EXPECT_DOUBLE_EQ(std::get<double>(database_->query_one(kByName, {std::string("two")})->value("ratio")), 2.0);
}

// Each kind of work runs at its own isolation, also on one connection lent to
// each kind in turn (the session's defaults for statements alone change back
// and forth): transactions and statements alone SERIALIZABLE and read-write,
// independent reads read-only snapshots; whether a statement goes alone or
// with a read announced ahead, and after work whose statement failed.
TEST_F(PostgresTest, EachKindOfWorkRunsAtItsOwnIsolation) {
  // Asks the server itself for the settings in force, rather than trusting what the driver meant
  // to set.
  constexpr Query kIsolation{"isolation",
                             "SELECT current_setting('transaction_isolation') AS level,"
                             " current_setting('transaction_read_only') AS read_only"};
  constexpr Query kBad{"bad", "SELECT no_such_column FROM t"};
  database_->execute(kCreate);
  using Work = std::function<void(Connection&)>;
  // One way to run work, with the isolation level and the read-only setting the server must report
  // inside it.
  struct Kind {
    const char* name;
    std::function<void(Database&, const Work&)> run;
    const char* level;
    const char* read_only;
  };
  const Kind kinds[] = {
      {"transaction", [](Database& d, const Work& w) { d.transaction(w); }, "serializable", "off"},
      {"read transaction", [](Database& d, const Work& w) { d.read_transaction(w); }, "serializable", "off"},
      {"single statement", [](Database& d, const Work& w) { d.single_statement(w); }, "serializable", "off"},
      {"independent reads", [](Database& d, const Work& w) { d.independent_reads(w); }, "repeatable read", "on"},
  };
  // Runs the isolation query as the given kind of work. With ahead set, the query is announced
  // first and travels with the lookup of nobody, so its answer shows the settings of that joint
  // trip; otherwise it goes alone. The after text only names the preceding work in a failure
  // message.
  const auto check = [&](Database& database, const Kind& kind, bool ahead, const std::string& after) {
    kind.run(database, [&](Connection& c) {
      if (ahead) {
        c.prefetch(kIsolation);
        c.query_one(kByName, {std::string("nobody")});
      }
      const auto row = c.query_one(kIsolation);
      EXPECT_EQ(row->text("level"), kind.level) << kind.name << (ahead ? ", read ahead" : "") << ", after " << after;
      EXPECT_EQ(row->text("read_only"), kind.read_only) << kind.name << (ahead ? ", read ahead" : "") << ", after " << after;
    });
  };
  // A pool of one, so consecutive work is bound to use the same connection and meets whatever
  // session settings the work before it left.
  auto one = open_postgres(schema_url_, 1);
  // Four kinds before, failed or not, by four kinds after, alone or read ahead: 64 pairs. The
  // preceding work is run anew for each, so that no check starts from the state left by another
  // check.
  for (const auto& before : kinds) {
    for (const bool failed : {false, true}) {
      for (const auto& kind : kinds) {
        for (const bool ahead : {false, true}) {
          try {
            before.run(*one, [&](Connection& c) { c.query_one(failed ? kBad : kIsolation); });
          } catch (const DatabaseError&) {
            // An error is expected only from the query that was made to fail.
            EXPECT_TRUE(failed) << before.name;
          }
          check(*one, kind, ahead, std::string(failed ? "a failed " : "") + before.name);
        }
      }
    }
  }

  // A write among independent reads fails, and is not run again as a conflict
  // would be; the connection's next statement alone writes.
  try {
    one->independent_reads([&](Connection& c) { c.execute(kInsert, {std::int64_t{1}, std::string("one"), 1.0}); });
    ADD_FAILURE() << "a write among independent reads";
  } catch (const DatabaseError& error) {
    // A busy kind would mark a conflict and have the work repeated, which could never succeed for
    // a write in a read-only snapshot.
    EXPECT_EQ(error.kind(), DatabaseError::Kind::other) << error.what();
  }
  // The same insert on the same connection now has to work: the read-only setting must not outlast
  // the reads.
  one->execute(kInsert, {std::int64_t{1}, std::string("one"), 1.0});
  EXPECT_EQ(database_->query_one(kCount)->integer("n"), 1);

  // The pool's connections shared by threads doing each kind in turn.
  std::vector<std::thread> threads;
  // One thread more than there are connections, so they have to be handed around.
  for (std::size_t t = 0; t < kPoolSize + 1; ++t) {
    // The index is copied because the loop changes it while the thread runs. Threads start at
    // different kinds: thread 1 begins with the read transaction. Kinds repeat after 4 rounds and
    // reading ahead after 3, so 24 rounds go through their combinations twice.
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < 24; ++i) check(*database_, kinds[(t + i) % std::size(kinds)], i % 3 == 0, "another kind");
    });
  }
  for (auto& thread : threads) thread.join();
}

// Read, then write what was read: without the isolation SQLite's single
// writer gives, concurrent transactions would draw the same number.
TEST_F(PostgresTest, ConcurrentReadThenWriteTransactionsBehaveAsIfOneAfterAnother) {
  database_->execute({"create", "CREATE TABLE numbers (n BIGINT PRIMARY KEY)"});
  // COALESCE makes the empty table read as 0, so the first number taken is 1.
  constexpr Query kLast{"last", "SELECT COALESCE(MAX(n), 0) AS n FROM numbers"};
  constexpr Query kTake{"take", "INSERT INTO numbers (n) VALUES (?1)"};
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::vector<std::thread> threads;
  // Atomic since all the threads count into it.
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        try {
          // If two transactions read 4, both try to insert 5 and one of them is refused. The whole
          // callback runs again, so the number is read afresh as 5 and 6 is written. Reading
          // outside the callback would repeat the stale number.
          database_->transaction([&](Connection& c) {
            const auto last = c.query_one(kLast)->integer("n");
            c.execute(kTake, {last + 1});
          });
        } catch (const DatabaseError&) {
          // Reached when an error gets past the driver's own repeats; conflicts are expected to be
          // absorbed there.
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const auto row = database_->query_one({"summary", "SELECT count(*) AS n, MAX(n) AS top FROM numbers"});
  // Six threads take 15 numbers each, 90 in all. With n as primary key, 90 rows and a highest
  // number of 90 leave room for nothing but 1 to 90.
  EXPECT_EQ(row->integer("n"), kThreads * kEach);
  EXPECT_EQ(row->integer("top"), kThreads * kEach) << "no gap, no number drawn twice";
}

TEST_F(PostgresTest, TheServiceSchemaAppliesOnceAndItsTriggersAndJsonCheckWork) {
  const auto migrations = app::service_schema().migrations();
  apply_migrations(*database_, migrations);
  // The second run finds the versions recorded and must neither fail nor add to them.
  apply_migrations(*database_, migrations);
  EXPECT_EQ(database_->query_one({"versions", "SELECT count(*) AS n FROM cv_schema_migrations"})->integer("n"),
            static_cast<std::int64_t>(migrations.size()));

  // Both counters in one row, so a write can be compared before and after by column name. COALESCE
  // covers the time before any sales revision exists.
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
      // Greater rather than plus one: the revision has to move on, by whatever step.
      EXPECT_GT(database_->query_one(kRevisions)->integer(revision), before->integer(revision)) << write.name;
    }
  }

  // No id is given, so a positive one shows that the server generates it.
  const auto notification = database_->query_one(
      {"note", "INSERT INTO cv_reseller_notifications (kind, payload, created_at) VALUES ('registration', '{}', 'now')"
               " RETURNING id"});
  EXPECT_GT(notification->integer("id"), 0);

  // PostgreSQL has no json_valid of its own; the service schema supplies it. Broken text and NULL
  // must both give 0, not an error or a NULL.
  const auto checked = database_->query_one(
      {"json", "SELECT json_valid('{\"a\": [1, 2]}') AS object, json_valid('{\"a\":') AS broken,"
               " json_valid(NULL) AS missing"});
  EXPECT_EQ(checked->integer("object"), 1);
  EXPECT_EQ(checked->integer("broken"), 0);
  EXPECT_EQ(checked->integer("missing"), 0);
}

// Three databases with a connection each stand for three processes that find the schema empty at
// the same moment.
TEST_F(PostgresTest, ProcessesStartingAtOnceApplyEachVersionOnce) {
  // Not null here, because SetUp skips the test when the variable is not set.
  const char* server = std::getenv(kServerVariable);
  const std::string url = std::string(server) + (std::string(server).find('?') == std::string::npos ? "?" : "&") +
                          "options=-csearch_path%3D" + schema_;
  constexpr int kProcesses = 3;
  std::vector<std::unique_ptr<Database>> databases;
  // All are opened before the first thread starts: the threads hold references into the vector,
  // which must not grow any more.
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
  // A version applied twice would raise the count or fail one of the starts.
  EXPECT_EQ(database_->query_one({"versions", "SELECT count(*) AS n FROM cv_schema_migrations"})->integer("n"),
            static_cast<std::int64_t>(app::service_schema().migrations().size()));
}


// Bytes that differ at every offset, so that a chunk read from the wrong place shows.
std::string patterned(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Multiplying by 131 alone repeats after 256 bytes; adding i / 251 shifts the pattern. With seed
  // 7, offset 0 gives 7 and offset 256 gives 8.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed + i / 251) & 0xff);
  return bytes;
}

std::string read_slice(const storage::StoredObject& object, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  // Cut to what was really read, so a slice at the end comes back shorter and one past the end
  // comes back empty.
  bytes.resize(object.content.source->read(offset, bytes.data(), size));
  return bytes;
}

TEST_F(PostgresTest, StoredObjectsLiveInLargeObjectsAndLeaveNoneBehind) {
  apply_migrations(*database_, app::service_schema().migrations());
  storage::DatabaseBucketStore store(*database_);
  // An orphan is a large object that no row of storage_objects points to: bytes that would stay in
  // the database with no name to reach them by.
  constexpr Query kOrphans{"orphans",
                           "SELECT (SELECT count(*) FROM pg_largeobject_metadata m WHERE NOT EXISTS"
                           " (SELECT 1 FROM storage_objects s WHERE s.content = m.oid)) AS orphans,"
                           " (SELECT count(*) FROM storage_objects) AS objects"};
  const auto folder = std::filesystem::temp_directory_path() / ("pg-objects-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Larger than one chunk of the file reader and not a multiple of it.
  const auto installer = patterned((5 << 20) + 12345, 7);
  {
    // The stream lives in a block of its own, so the file is flushed and closed before the store
    // reads it.
    std::ofstream out(folder / "setup.exe", std::ios::binary);
    out << installer;
  }

  store.put_file(storage::kPrivateBucket, "update/Setup 1.2.exe", folder / "setup.exe");
  store.put(storage::kRecordsBucket, "proofs/u1/a.pdf", "%PDF-1.7 receipt");
  store.put(storage::kPrivateBucket, "update/old/Setup 1.0.exe", "old");
  const auto found = store.object(storage::kPrivateBucket, "update/Setup 1.2.exe");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, installer.size());
  ASSERT_TRUE(found->content.source);
  // The start, an odd offset, a read that crosses the 1 MiB mark after three bytes, and one ten
  // bytes before the end, where 70000 are asked for and ten come back.
  for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{(1 << 20) - 3},
                                     std::uint64_t{installer.size() - 10}}) {
    EXPECT_EQ(read_slice(*found, offset, 70000), installer.substr(offset, 70000)) << "at " << offset;
  }
  EXPECT_EQ(read_slice(*found, installer.size(), 10), "") << "nothing past the end";
  EXPECT_EQ(store.read(storage::kRecordsBucket, "proofs/u1/a.pdf"), "%PDF-1.7 receipt");
  EXPECT_FALSE(store.object(storage::kRecordsBucket, "update/Setup 1.2.exe")) << "another bucket";
  // The path would lead to the stored object if it were resolved; names are not treated that way.
  EXPECT_FALSE(store.object(storage::kPrivateBucket, "update/../update/Setup 1.2.exe"));
  // The listing gives names relative to the folder and does not descend: old/Setup 1.0.exe is left
  // out.
  EXPECT_EQ(store.list(storage::kPrivateBucket, "update/", 10), std::vector<std::string>{"Setup 1.2.exe"});
  // This form of exists works on the caller's connection, as part of the caller's transaction.
  database_->transaction([&](Connection& c) {
    EXPECT_TRUE(store.exists(c, storage::kRecordsBucket, "proofs/u1/a.pdf"));
    EXPECT_FALSE(store.exists(c, storage::kRecordsBucket, "proofs/u1/b.pdf"));
  });

  // A replaced object unlinks the bytes it had; its tag changes, and a reader
  // of the old bytes fails rather than mixing two versions.
  store.put(storage::kRecordsBucket, "proofs/u1/a.pdf", "%PDF-1.7 second");
  EXPECT_EQ(store.read(storage::kRecordsBucket, "proofs/u1/a.pdf"), "%PDF-1.7 second");
  store.put_file(storage::kPrivateBucket, "update/Setup 1.2.exe", folder / "setup.exe");
  const auto replaced = store.object(storage::kPrivateBucket, "update/Setup 1.2.exe");
  // The same file was stored again, so even equal bytes get a new tag.
  EXPECT_NE(replaced->tag, found->tag);
  std::string into(16, '\0');
  // The earlier handle still refers to the large object that the replacement unlinked.
  EXPECT_THROW(found->content.source->read(0, into.data(), into.size()), DatabaseError);
  EXPECT_EQ(database_->query_one(kOrphans)->integer("orphans"), 0);

  // Failed writes leave nothing: a source that cannot be read, a bad name, a
  // transaction of the caller's that rolls back.
  EXPECT_THROW(store.put_file(storage::kPrivateBucket, "update/missing.exe", folder / "missing.exe"),
               std::runtime_error);
  EXPECT_THROW(store.put(storage::kPrivateBucket, "../escape", "x"), std::runtime_error);
  // The store writes through the caller's connection, so the object and its bytes disappear with
  // the caller's rollback.
  EXPECT_THROW(database_->transaction([&](Connection& c) {
    store.put(c, storage::kRecordsBucket, "invoices/1.pdf", "%PDF");
    throw std::runtime_error("the sale failed");
  }),
               std::runtime_error);
  EXPECT_FALSE(store.exists(storage::kRecordsBucket, "invoices/1.pdf"));
  const auto counted = database_->query_one(kOrphans);
  EXPECT_EQ(counted->integer("orphans"), 0);
  // The installer, the receipt and the old installer: replacing added none and the failed writes
  // left none.
  EXPECT_EQ(counted->integer("objects"), 3);

  store.remove(storage::kPrivateBucket, "update/Setup 1.2.exe");
  store.remove(storage::kPrivateBucket, "update/Setup 1.2.exe");  // twice is no error
  EXPECT_FALSE(store.exists(storage::kPrivateBucket, "update/Setup 1.2.exe"));
  EXPECT_EQ(database_->query_one(kOrphans)->integer("orphans"), 0);
  std::filesystem::remove_all(folder);
}

// A transaction the server rolls back for a conflict runs again: the mail it
// stored is on disk once, for the attempt that committed.
TEST_F(PostgresTest, AMailOfATransactionThatRanAgainIsWrittenOnce) {
  apply_migrations(*database_, app::service_schema().migrations());
  const auto folder = std::filesystem::temp_directory_path() / ("pg-outbox-" + std::to_string(::getpid()));
  // Leftovers of an earlier run under the same process id would spoil the count of files.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  mail::Outbox outbox(*database_, folder, "Calvora <no-reply@calvora.local>");
  // Counts finished mails by their extension; other files in the folder are ignored.
  const auto files = [&] {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.path().extension() == ".eml";
    return n;
  };

  // Two transactions that read what the other writes: one of them is rolled
  // back and run again, each time after writing its mail.
  database_->execute({"create", "CREATE TABLE tally (n BIGINT NOT NULL)"});
  // Without a row SUM would be NULL and could not be read as an integer.
  database_->execute({"seed", "INSERT INTO tally (n) VALUES (0)"});
  std::atomic<int> attempts = 0;
  std::atomic<int> inside = 0;
  const auto work = [&](const char* to) {
    database_->transaction([&](Connection& c) {
      ++attempts;
      // Reads the whole table that the other transaction inserts into, which is what makes the two
      // impossible to order one after the other.
      const auto n = c.query_one({"tally", "SELECT SUM(n) AS n FROM tally"})->integer("n");
      // Before the conflict on purpose, so the attempt that is rolled back has a mail to take
      // back.
      outbox.enqueue(c, {to, "Sale", "text"});
      // Both read before either writes, the first time round.
      ++inside;
      // Holds the first to arrive until the other has read too, for at most about a second. The
      // counter never goes down, so a repeated attempt passes straight through.
      for (int i = 0; i < 200 && inside.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      c.execute({"add", "INSERT INTO tally (n) VALUES (?1)"}, {n + 1});
    });
  };
  std::thread first(work, "a@example.com");
  std::thread second(work, "b@example.com");
  first.join();
  second.join();
  // Two first attempts and at least one repeat; with just two, no conflict happened and the counts
  // below would prove nothing.
  EXPECT_GT(attempts.load(), 2) << "one transaction ran again";
  EXPECT_EQ(database_->query_one({"mails", "SELECT count(*) AS n FROM mail_outbox"})->integer("n"), 2);
  EXPECT_EQ(files(), 2u) << "no file left by the attempt that rolled back";

  // A busy failure forced on the first attempt: the same.
  int runs = 0;
  database_->transaction([&](Connection& c) {
    outbox.enqueue(c, {"c@example.com", "Sale", "text"});
    // Thrown after the mail was queued, so the first run has something to undo and the second
    // stores it for good.
    if (++runs == 1) throw DatabaseError(DatabaseError::Kind::busy, "forced conflict");
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(files(), 3u);
  // The surviving rows must point to files that exist: a repeat must not leave a row naming the
  // file of the attempt that was undone.
  for (const auto& mail : outbox.pending(10)) EXPECT_TRUE(std::filesystem::exists(mail.eml_file)) << mail.id;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace calvora::db
