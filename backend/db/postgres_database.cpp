#include "backend/db/postgres_database.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "backend/db/postgres_connection.h"

namespace calvora::db {

namespace {

// A transaction the server rolls back for a conflict runs again. Of N
// transactions that update one row at once (an invoice number, a totals row),
// each round commits one and rolls the others back, so the last needs about N
// attempts: the limit is a time, not a count. The pause doubles from the first
// up to the longest, each drawn at random between half and all of it, so that
// the conflicting ones spread out instead of meeting again.
constexpr auto kRetryFor = std::chrono::seconds(20);
constexpr auto kFirstRetryPause = std::chrono::milliseconds(2);
constexpr auto kLongestRetryPause = std::chrono::milliseconds(64);
// Whatever the session's defaults are (a connection lent to reads before is read only by default).
constexpr const char* kBegin = "BEGIN ISOLATION LEVEL SERIALIZABLE, READ WRITE";

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(std::string url, std::size_t pool_size)
      : url_(std::move(url)), pool_size_(pool_size == 0 ? 1 : pool_size) {
    idle_.push_back(connect_postgres(url_));
    opened_ = 1;
  }

  Dialect dialect() const override { return Dialect::postgres; }

  void transaction(const std::function<void(Connection&)>& work) override { run(work, std::nullopt); }

  // A statement sent alone is a serializable transaction of its own.
  void single_statement(const std::function<void(Connection&)>& work) override { run(work, Alone::serializable); }
  // Each round trip a read-only snapshot of its own, without the predicate locks the server keeps
  // for a serializable one: nothing written is decided on what it saw (whatever writes reads again
  // in its own transaction).
  void independent_reads(const std::function<void(Connection&)>& work) override { run(work, Alone::snapshot_read); }

 private:
  // alone: statements on their own, run as it says; none for a transaction.
  void run(const std::function<void(Connection&)>& work, std::optional<Alone> alone) {
    const bool explicit_transaction = !alone;
    const auto give_up_at = std::chrono::steady_clock::now() + kRetryFor;
    auto pause = kFirstRetryPause;
    for (;;) {
      auto connection = acquire(alone);
      bool committing = false;
      try {
        if (alone) {
          connection->begin_alone(*alone);
        } else {
          connection->begin(kBegin);
        }
        // Alone, the statement commits as it completes: a connection lost meanwhile leaves the outcome unknown.
        committing = !explicit_transaction;
        work(*connection);
        committing = true;
        connection->end(explicit_transaction ? "COMMIT" : nullptr);
      } catch (const DatabaseError& error) {
        // A connection lost during COMMIT leaves the outcome unknown: the
        // effects beside the rows stay rather than risk a committed row
        // without its file.
        rollback(*connection, !(committing && connection->broken()), explicit_transaction);
        release(std::move(connection));
        if (error.kind() != DatabaseError::Kind::busy || std::chrono::steady_clock::now() >= give_up_at) throw;
        std::this_thread::sleep_for(jittered(pause));
        pause = std::min(pause * 2, kLongestRetryPause);
        continue;
      } catch (...) {
        rollback(*connection, true, explicit_transaction);
        release(std::move(connection));
        throw;
      }
      connection->take_undo();
      auto committed = connection->take_pending();
      release(std::move(connection));
      for (auto& callback : committed) callback();
      return;
    }
  }

  static std::chrono::microseconds jittered(std::chrono::milliseconds pause) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const auto most = std::chrono::duration_cast<std::chrono::microseconds>(pause).count();
    return std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(most / 2, most)(random));
  }

  static void rollback(PostgresConnection& connection, bool undo, bool in_transaction = true) {
    connection.take_pending();
    auto undone = connection.take_undo();
    try {
      connection.end(in_transaction && !connection.broken() ? "ROLLBACK" : nullptr);
    } catch (const DatabaseError&) {
      // the connection is dropped on release if it broke meanwhile
    }
    if (undo) run_undo(std::move(undone));
  }

  // The idle connection used last, one whose statements alone already run as alone says when
  // there is one (any for a transaction), so that their defaults seldom change.
  std::unique_ptr<PostgresConnection> acquire(std::optional<Alone> alone) {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || opened_ < pool_size_; });
    if (!idle_.empty()) {
      auto chosen = std::prev(idle_.end());
      if (alone) {
        const auto matching = std::find_if(idle_.rbegin(), idle_.rend(), [&](const auto& c) { return c->alone() == alone; });
        if (matching != idle_.rend()) chosen = std::prev(matching.base());
      }
      auto connection = std::move(*chosen);
      idle_.erase(chosen);
      return connection;
    }
    ++opened_;
    lock.unlock();
    try {
      return connect_postgres(url_);
    } catch (...) {
      lock.lock();
      --opened_;
      available_.notify_one();
      throw;
    }
  }

  void release(std::unique_ptr<PostgresConnection> connection) {
    std::lock_guard lock(mutex_);
    if (connection->broken()) {
      --opened_;  // a new one is opened when needed
    } else {
      idle_.push_back(std::move(connection));
    }
    available_.notify_one();
  }

  const std::string url_;
  const std::size_t pool_size_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<PostgresConnection>> idle_;
  std::size_t opened_ = 0;
};

}  // namespace

std::unique_ptr<Database> open_postgres(const std::string& url, std::size_t pool_size) {
  return std::make_unique<PostgresDatabase>(url, pool_size);
}

}  // namespace calvora::db
