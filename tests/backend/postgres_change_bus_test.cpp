// The change bus of a process on PostgreSQL against the scratch cluster of
// scripts/postgres_scratch.sh (CALVORA_TEST_POSTGRES_URL): a change reaches
// the listeners only when its transaction commits, once even when the
// transaction ran twice, and whole however long. Skipped without the server.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "backend/db/postgres_database.h"
#include "backend/realtime/postgres_change_bus.h"
#include "backend/realtime/realtime_schema.h"

namespace calvora::realtime {
namespace {

constexpr const char* kServerVariable = "CALVORA_TEST_POSTGRES_URL";
// An upper bound, not a delay: the wait ends as soon as the expected changes are there.
constexpr auto kArrival = std::chrono::seconds(5);
// Longer than the payload of a PostgreSQL NOTIFY can be (under 8000 bytes), so the text cannot
// travel whole in one notification.
constexpr std::size_t kLongText = 20000;

// The commit timestamp stays empty here; the test expects it filled in on arrival.
RowChange change_of(const std::string& id, std::string text = "") {
  return {"public", "cv_reseller_notifications", "INSERT", {{"id", id}, {"text", std::move(text)}}, nullptr, {}};
}

class PostgresChangeBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv(kServerVariable);
    if (!server || !*server) GTEST_SKIP() << kServerVariable << " is not set (run under scripts/postgres_scratch.sh)";
    const std::string url = server;
    // The process id keeps runs on the same cluster out of each other's schema.
    schema_ = "bus_" + std::to_string(::getpid());
    // Connects without the search path, since the schema has to exist before the other connections
    // use it.
    admin_ = db::open_postgres(url, 1);
    admin_->transaction([&](db::Connection& c) {
      c.execute_script("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
    });
    const char joiner = url.find('?') == std::string::npos ? '?' : '&';
    // Puts the schema on the search path of each connection opened with this URL, so unqualified
    // names land there. %3D is an encoded equals sign, needed inside a URL parameter.
    const auto in_schema = url + joiner + "options=-csearch_path%3D" + schema_;
    database_ = db::open_postgres(in_schema, 2);
    database_->transaction([](db::Connection& c) { c.execute_script(kChangeLogSchemaPostgres); });
    bus_ = std::make_unique<PostgresChangeBus>(in_schema, std::chrono::seconds(60));
    // Subscribed before a test publishes anything, so no change is missed. The lock guards
    // received_, which the waiting test reads.
    bus_->subscribe([this](const std::shared_ptr<const RowChange>& change) {
      std::lock_guard lock(mutex_);
      received_.push_back(*change);
      arrived_.notify_all();
    });
  }
  void TearDown() override {
    // The bus goes first, as its listener uses members of this fixture, then the pool; the schema
    // they worked in is dropped last.
    bus_.reset();
    database_.reset();
    // TearDown also runs after a skipped SetUp, where admin_ is still null.
    if (admin_) admin_->transaction([&](db::Connection& c) { c.execute_script("DROP SCHEMA " + schema_ + " CASCADE"); });
  }

  // The changes received once count of them have arrived (fewer after the wait).
  std::vector<RowChange> received(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting too, so changes that came earlier count.
    arrived_.wait_for(lock, kArrival, [&] { return received_.size() >= count; });
    return received_;
  }

  std::string schema_;
  std::unique_ptr<db::Database> admin_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<PostgresChangeBus> bus_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RowChange> received_;
};

TEST_F(PostgresChangeBusTest, OnlyCommittedChangesArriveOnceWholeAndInCommitOrder) {
  database_->transaction([&](db::Connection& c) { bus_->publish_committed(c, change_of("committed")); });
  // Published between two changes that commit: had it leaked, it would take the second place in
  // the list below.
  EXPECT_THROW(database_->transaction([&](db::Connection& c) {
    bus_->publish_committed(c, change_of("rolled back"));
    throw std::runtime_error("the writer fails after publishing");
  }), std::runtime_error);
  int attempts = 0;
  database_->transaction([&](db::Connection& c) {
    bus_->publish_committed(c, change_of("retried"));
    // A busy error makes the database run the work again, so publish_committed is called twice for
    // one commit and a single change may arrive.
    if (++attempts == 1) throw db::DatabaseError(db::DatabaseError::Kind::busy, "a conflict: run again");
  });
  EXPECT_EQ(attempts, 2);
  const std::string long_text(kLongText, 'x');
  database_->transaction([&](db::Connection& c) { bus_->publish_committed(c, change_of("long", long_text)); });

  // Three are expected out of five publish calls: one was rolled back and one belonged to the
  // first, failed attempt.
  const auto changes = received(3);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].record["id"], "committed");
  EXPECT_EQ(changes[1].record["id"], "retried");
  EXPECT_EQ(changes[2].record["id"], "long");
  EXPECT_EQ(changes[2].record["text"], long_text);
  EXPECT_EQ(changes[2].table, "cv_reseller_notifications");
  EXPECT_EQ(changes[2].type, "INSERT");
  EXPECT_FALSE(changes[2].commit_timestamp.empty());
}

TEST(ChangeJson, RoundTripsAndRefusesWhatIsNoChange) {
  // The old and the new record differ, so swapping them on the way would show.
  const RowChange change{"public", "cv_reseller_sales", "UPDATE", {{"id", "s1"}}, {{"id", "s0"}}, "2026-01-01T00:00:00Z"};
  const auto back = change_from_json(change_to_json(change));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->record, change.record);
  EXPECT_EQ(back->old_record, change.old_record);
  EXPECT_EQ(back->commit_timestamp, change.commit_timestamp);
  // The last text has the right keys for a start, but its table is a number instead of a string.
  for (const auto* text : {"null", "[]", "{}", R"({"schema":"public","table":1,"type":"INSERT","commit_timestamp":""})"}) {
    EXPECT_FALSE(change_from_json(nlohmann::json::parse(text))) << text;
  }
}

}  // namespace
}  // namespace calvora::realtime
