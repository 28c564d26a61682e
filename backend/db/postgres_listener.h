// A PostgreSQL connection of its own that LISTENs on one channel. The server
// delivers a notification when the transaction that sent it commits, in
// commit order, and never one of a transaction rolled back. One thread owns
// the listener; only interrupt() may be called from another.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backend/db/database.h"

namespace calvora::db {

class PostgresListener {
 public:
  // application_name names the connection in pg_stat_activity.
  PostgresListener(std::string url, std::string channel, std::string application_name);
  ~PostgresListener();
  PostgresListener(const PostgresListener&) = delete;
  PostgresListener& operator=(const PostgresListener&) = delete;

  // Opens the connection (dropping a previous one) and starts listening.
  // Throws DatabaseError (unavailable) when the server cannot be reached.
  void connect();
  bool connected() const;

  // The payloads received, in commit order: those already buffered, else
  // those arriving within timeout. Returns early, maybe empty, on
  // interrupt(). Throws DatabaseError (unavailable) once the connection is
  // lost; connect() starts again.
  std::vector<std::string> wait(std::chrono::milliseconds timeout);

  // Statements on the listening connection, each its own transaction;
  // notifications arriving meanwhile are kept for wait(). Only while connected.
  Connection& connection();

  // From any thread: makes the current or next wait() return at once.
  void interrupt();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace calvora::db
