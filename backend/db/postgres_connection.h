// One libpq connection seen as a Connection: the statements of the
// transaction the pool has lent it to.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "backend/db/database.h"
#include "backend/db/postgres_large_objects.h"

namespace calvora::db {

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn), large_objects_(conn) {}
  ~PostgresConnection() override;
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  std::vector<Row> query(const Query& query, const Params& params) override;
  std::int64_t execute(const Query& query, const Params& params) override;
  void execute_script(std::string_view sql) override;
  void after_commit(std::function<void()> callback) override { pending_.push_back(std::move(callback)); }
  void after_rollback(std::function<void()> callback) override { undo_.push_back(std::move(callback)); }
  LargeObjects* large_objects() override { return &large_objects_; }

  // A command without parameters or rows (BEGIN, COMMIT, ROLLBACK); each
  // starts or ends a transaction, and with it the large objects' descriptors.
  void command(const char* sql);
  std::vector<std::function<void()>> take_pending() { return std::exchange(pending_, {}); }
  std::vector<std::function<void()>> take_undo() { return std::exchange(undo_, {}); }
  bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }
  PGconn* native() { return conn_; }

 private:
  PGresult* run(const Query& query, const Params& params);
  const std::string& prepared(const Query& query);

  PGconn* conn_;
  // Prepared statement names by query text (texts are constants: their address identifies them).
  std::map<std::pair<const char*, const char*>, std::string> statements_;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> undo_;
  PostgresLargeObjects large_objects_;
};

// Connects with libpq's URL or key=value form; application_name, when not
// empty, names the connection in pg_stat_activity. Throws DatabaseError
// (unavailable) with libpq's reason, which names no password.
std::unique_ptr<PostgresConnection> connect_postgres(const std::string& url, const std::string& application_name = {});

// Throws the DatabaseError the result's SQLSTATE calls for, then clears it.
[[noreturn]] void throw_postgres_error(PGconn* conn, PGresult* result, std::string_view what);

}  // namespace calvora::db
