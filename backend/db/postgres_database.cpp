#include "backend/db/postgres_database.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/db/postgres_connection.h"

namespace calvora::db {

namespace {

// A transaction the server rolls back for a conflict runs again, a few times,
// each after a slightly longer pause so that the conflicting ones spread out.
constexpr int kMaxAttempts = 12;
constexpr auto kRetryPause = std::chrono::milliseconds(2);
constexpr const char* kBegin = "BEGIN ISOLATION LEVEL SERIALIZABLE";

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(std::string url, std::size_t pool_size)
      : url_(std::move(url)), pool_size_(pool_size == 0 ? 1 : pool_size) {
    idle_.push_back(connect_postgres(url_));
    opened_ = 1;
  }

  Dialect dialect() const override { return Dialect::postgres; }

  void transaction(const std::function<void(Connection&)>& work) override {
    for (int attempt = 1;; ++attempt) {
      auto connection = acquire();
      bool committing = false;
      try {
        connection->command(kBegin);
        work(*connection);
        committing = true;
        connection->command("COMMIT");
      } catch (const DatabaseError& error) {
        // A connection lost during COMMIT leaves the outcome unknown: the
        // effects beside the rows stay rather than risk a committed row
        // without its file.
        rollback(*connection, !(committing && connection->broken()));
        release(std::move(connection));
        if (error.kind() != DatabaseError::Kind::busy || attempt == kMaxAttempts) throw;
        std::this_thread::sleep_for(kRetryPause * attempt);
        continue;
      } catch (...) {
        rollback(*connection, true);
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

 private:
  static void rollback(PostgresConnection& connection, bool undo) {
    connection.take_pending();
    auto undone = connection.take_undo();
    if (!connection.broken()) {
      try {
        connection.command("ROLLBACK");
      } catch (const DatabaseError&) {
        // the connection is dropped on release if it broke meanwhile
      }
    }
    if (undo) run_undo(std::move(undone));
  }

  std::unique_ptr<PostgresConnection> acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || opened_ < pool_size_; });
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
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
