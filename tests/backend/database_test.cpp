/*
 * Runs the SQLite database layer, the migration runner and the change bus against a real database
 * file. The fixture opens a new database for each of its tests, and a test that uses table t
 * creates it first. Writes go through execute or transaction, and a count taken afterwards shows
 * which of them survived. Work handed to after_commit waits for the transaction to end without an
 * exception, and publishing to the bus is held back in the same way.
 */
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/sqlite_database.h"
#include "backend/realtime/change_bus.h"

namespace calvora::db {
namespace {

namespace fs = std::filesystem;

// UNIQUE on name gives the tests a failure on demand: a second row with a free id but a taken name
// is refused.
constexpr Query kCreate{"create", "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)"};
constexpr Query kInsert{"insert", "INSERT INTO t (id, name) VALUES (?1, ?2)"};
constexpr Query kCount{"count", "SELECT count(*) AS n FROM t"};
constexpr Query kByName{"by_name", "SELECT id, name FROM t WHERE name = ?1"};

// A span owns nothing, so the schema behind it has to outlive every use of the returned view.
std::span<const Migration> service_migrations() { return app::service_schema().migrations(); }

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's folder.
    folder_ = fs::temp_directory_path() / ("database-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by a crashed run could still hold a table t and
    // make CREATE TABLE fail.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    database_ = open_sqlite(folder_ / "db.sqlite3");
  }
  void TearDown() override {
    // The database is closed first, so its files are no longer in use when the folder goes.
    database_.reset();
    fs::remove_all(folder_);
  }
  // The result is dereferenced unchecked because count(*) gives one row even for an empty table.
  std::int64_t count() { return database_->query_one(kCount)->integer("n"); }

  fs::path folder_;
  std::unique_ptr<Database> database_;
};

// The second insert fails after the first has succeeded, so a count of 0 shows that the whole
// transaction was undone and not just the failing statement.
TEST_F(DatabaseTest, AFailedTransactionLeavesNothingAndRunsNoCommitCallback) {
  database_->execute(kCreate);
  bool committed_callback = false;
  EXPECT_THROW(database_->transaction([&](Connection& c) {
    c.execute(kInsert, {std::int64_t{1}, std::string("a")});
    // Registered before the failing insert, so the callback is already waiting when the exception
    // ends the transaction.
    c.after_commit([&] { committed_callback = true; });
    c.execute(kInsert, {std::int64_t{2}, std::string("a")});  // violates UNIQUE
  }),
               DatabaseError);
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(committed_callback);

  // The same id and name are used again: this insert can only succeed if the rollback really freed
  // both.
  int calls = 0;
  database_->transaction([&](Connection& c) {
    c.execute(kInsert, {std::int64_t{1}, std::string("a")});
    c.after_commit([&] {
      ++calls;
      EXPECT_EQ(count(), 1) << "the callback sees the committed row, outside the transaction";
    });
  });
  EXPECT_EQ(calls, 1);
}

TEST_F(DatabaseTest, ConstraintErrorsAreNamedAndValuesRoundTrip) {
  database_->execute(kCreate);
  database_->execute(kInsert, {std::int64_t{7}, std::string("o'brien \"quoted\" ü")});
  try {
    // Id 8 is free, so the name alone causes the conflict.
    database_->execute(kInsert, {std::int64_t{8}, std::string("o'brien \"quoted\" ü")});
    FAIL() << "expected a constraint error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.kind(), DatabaseError::Kind::constraint);
  }
  // The quotes and the non-ASCII letter travel as a bound parameter, so they need no escaping and
  // must match byte for byte.
  const auto row = database_->query_one(kByName, {std::string("o'brien \"quoted\" ü")});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->integer("id"), 7);
  // A query without a match gives an empty result and does not throw.
  EXPECT_FALSE(database_->query_one(kByName, {std::string("nobody")}));
}

TEST_F(DatabaseTest, MigrationsApplyOnceAndRefuseAnUnknownNewerSchema) {
  apply_migrations(*database_, service_migrations());
  // The second run has to skip what is already recorded; the count below stays at one row for each
  // migration.
  apply_migrations(*database_, service_migrations());
  constexpr Query kVersions{"versions", "SELECT count(*) AS n FROM cv_schema_migrations"};
  EXPECT_EQ(database_->query_one(kVersions)->integer("n"), static_cast<std::int64_t>(service_migrations().size()));

  std::vector<Migration> newer(service_migrations().begin(), service_migrations().end());
  // Version 99 lies above the service's own versions, which end at 16. Once it is recorded, the
  // shorter service list no longer covers the database and is refused.
  newer.push_back({99, "from a newer program", "CREATE TABLE future (x)"});
  apply_migrations(*database_, newer);
  EXPECT_THROW(apply_migrations(*database_, service_migrations()), DatabaseError);
}

TEST(SchemaRegistry, KeepsVersionOrderAcrossModulesAndRefusesATakenVersion) {
  // Registration order would give 1, 4, 2, so the expected 1, 2, 4 shows that the registry sorts
  // by version across modules.
  static constexpr Migration kFirst[] = {{1, "a", "CREATE TABLE a (x)"}, {4, "d", "CREATE TABLE d (x)"}};
  static constexpr Migration kSecond[] = {{2, "b", "CREATE TABLE b (x)"}};
  static constexpr Migration kClash[] = {{4, "other d", "CREATE TABLE e (x)"}};
  SchemaRegistry registry;
  registry.add(kFirst);
  registry.add(kSecond);
  std::vector<int> versions;
  for (const auto& migration : registry.migrations()) versions.push_back(migration.version);
  EXPECT_EQ(versions, (std::vector<int>{1, 2, 4}));
  // Name and SQL differ from the first version 4, yet the add is refused: the version number alone
  // identifies a migration. The size check below shows that the refused add left the list as it
  // was.
  EXPECT_THROW(registry.add(kClash), std::logic_error);
  EXPECT_EQ(registry.migrations().size(), 3u);

  std::vector<int> service;
  for (const auto& migration : service_migrations()) service.push_back(migration.version);
  // The list is written out by hand, so a new migration has to be added here too, and a dropped or
  // renumbered one fails the test.
  EXPECT_EQ(service, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})) << "every module's versions, as stored databases know them";
}

TEST_F(DatabaseTest, AFailingMigrationIsNotRecorded) {
  // The second statement repeats the first and fails once table ok exists. Finding no such table
  // afterwards shows that the statements of one migration are undone together.
  static constexpr Migration kBroken[] = {{1, "broken", "CREATE TABLE ok (x); CREATE TABLE ok (x);"}};
  EXPECT_THROW(apply_migrations(*database_, kBroken), DatabaseError);
  constexpr Query kTables{"tables", "SELECT count(*) AS n FROM sqlite_master WHERE name = 'ok'"};
  EXPECT_EQ(database_->query_one(kTables)->integer("n"), 0);
}

TEST_F(DatabaseTest, ChangesReachTheBusOnlyAfterCommit) {
  database_->execute(kCreate);
  realtime::InProcessChangeBus bus;
  std::vector<std::string> seen;
  const auto id = bus.subscribe([&](const std::shared_ptr<const realtime::RowChange>& change) {
    seen.push_back(change->type + " " + change->record.value("name", ""));
    // The changes below are built with an empty last field, yet the one that arrives must carry a
    // commit time.
    EXPECT_FALSE(change->commit_timestamp.empty());
  });
  EXPECT_THROW(database_->transaction([&](Connection& c) {
    realtime::publish_after_commit(c, bus, {"public", "t", "INSERT", {{"name", "rolled back"}}, nullptr, ""});
    // The exception is not a database error, and it must reach the caller with its own type after
    // the rollback.
    throw std::runtime_error("abort");
  }),
               std::runtime_error);
  database_->transaction([&](Connection& c) {
    c.execute(kInsert, {std::int64_t{1}, std::string("kept")});
    realtime::publish_after_commit(c, bus, {"public", "t", "INSERT", {{"name", "kept"}}, nullptr, ""});
    EXPECT_TRUE(seen.empty()) << "nothing before the commit";
  });
  bus.unsubscribe(id);
  // Published directly, with no transaction to hold it back, so only the missing subscription
  // keeps it out of the list.
  bus.publish({"public", "t", "INSERT", {{"name", "after unsubscribe"}}, nullptr, ""});
  EXPECT_EQ(seen, std::vector<std::string>{"INSERT kept"});
}

// Reads run on connections of their own: beside a write in progress they
// neither wait for it nor see it, they see it once it commits, and they
// cannot write.
TEST_F(DatabaseTest, ReadsRunBesideAnOpenWriteSeeOnlyCommitsAndCannotWrite) {
  database_->execute(kCreate);
  database_->execute(kInsert, {std::int64_t{1}, std::string("a")});
  const auto read_count = [&] {
    // Starting at -1 keeps a read whose callback did not run from passing for a real count.
    std::int64_t n = -1;
    database_->read_transaction([&](Connection& c) { n = c.query_one(kCount)->integer("n"); });
    return n;
  };

  database_->transaction([&](Connection& c) {
    c.execute(kInsert, {std::int64_t{2}, std::string("b")});
    // The read needs a thread of its own, as this one is still inside the write transaction.
    auto beside = std::async(std::launch::async, read_count);
    ASSERT_EQ(beside.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a read waited for the writer";
    EXPECT_EQ(beside.get(), 1) << "a read saw a write not yet committed";
    auto one = std::async(std::launch::async, [&] { return database_->read_one(kCount)->integer("n"); });
    ASSERT_EQ(one.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a read of one row waited for the writer";
    EXPECT_EQ(one.get(), 1);
  });
  // The same read now gives 2, since the transaction has committed.
  EXPECT_EQ(read_count(), 2);

  // Id 3 and name "c" are both free, so the insert can only fail because the connection is for
  // reading. Both counts below stay at 2.
  EXPECT_THROW(database_->read_transaction([&](Connection& c) { c.execute(kInsert, {std::int64_t{3}, std::string("c")}); }),
               DatabaseError);
  EXPECT_EQ(read_count(), 2);
  EXPECT_EQ(count(), 2);
}

}  // namespace
}  // namespace calvora::db
