// One libpq connection seen as a Connection: the statements of the
// transaction the pool has lent it to. A transaction's BEGIN is held back
// until its first statement and travels with it in one round trip, as do the
// reads announced ahead (prefetch); one that sends no statement sends neither
// BEGIN nor COMMIT. A statement sent without BEGIN is a transaction of its own
// as the session's defaults say (Alone); a change of them travels with the
// next statement too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "backend/db/database.h"
#include "backend/db/postgres_large_objects.h"
#include "backend/db/postgres_pipeline.h"

namespace calvora::db {

// What a statement sent without BEGIN runs as: SERIALIZABLE READ WRITE, as
// every transaction does, or REPEATABLE READ READ ONLY, a read of what had
// committed when it began, without the predicate locks a serializable one
// takes, for reads whose answer nothing written relies on.
enum class Alone { serializable, snapshot_read };

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn), large_objects_(conn) {}
  ~PostgresConnection() override;
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  std::vector<Row> query(const Query& query, const Params& params) override;
  std::int64_t execute(const Query& query, const Params& params) override;
  void prefetch(const Query& query, const Params& params) override;
  void execute_script(std::string_view sql) override;
  void after_commit(std::function<void()> callback) override { pending_.push_back(std::move(callback)); }
  void after_rollback(std::function<void()> callback) override { undo_.push_back(std::move(callback)); }
  LargeObjects* large_objects() override;

  // Lends the connection to work: a transaction with this BEGIN command, sent
  // with the first statement (it names its isolation and access, whatever the
  // session's defaults).
  void begin(const char* sql);
  // Lends the connection to statements on their own, each run as alone says.
  void begin_alone(Alone alone);
  // What a statement sent alone runs as now; none when unknown (a change failed).
  std::optional<Alone> alone() const { return alone_; }
  // Work is done: ends its transaction (COMMIT, ROLLBACK, or nullptr for
  // none), with nothing to send when no statement ran, and drops the reads
  // announced and not asked for.
  void end(const char* sql);
  // A command without parameters or rows, outside a transaction (settings).
  void command(const char* sql);
  // Sets a new connection's session up: times in UTC, statements alone serializable.
  void open_session();
  std::vector<std::function<void()>> take_pending() { return std::exchange(pending_, {}); }
  std::vector<std::function<void()>> take_undo() { return std::exchange(undo_, {}); }
  // Lost, or left in pipeline mode by a round trip that did not end: not to be lent again.
  bool broken() const { return PQstatus(conn_) != CONNECTION_OK || PQpipelineStatus(conn_) != PQ_PIPELINE_OFF; }
  PGconn* native() { return conn_; }

 private:
  // A read announced ahead, and its result once sent.
  struct ReadAhead {
    Query query;
    Params params;
    Result result;
  };

  PGresult* run(const Query& query, const Params& params);
  // The result of this read when it was announced and has been sent; nullptr otherwise.
  PGresult* take_ahead(const Query& query, const Params& params);
  const std::string& prepared(const Query& query);
  // Sends the held-back BEGIN, or the change of the session's defaults, on
  // its own, before what cannot travel with it.
  void send_begin();
  // The command that changes the session's defaults to what the work lent the
  // connection wants; nullptr when they are already that.
  const char* defaults_change() const;

  PGconn* conn_;
  // Prepared statement names by query text (texts are constants: their address identifies them).
  std::map<std::pair<const char*, const char*>, std::string> statements_;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> undo_;
  const char* begin_ = nullptr;  // the BEGIN held back, until the first statement
  std::optional<Alone> alone_;   // the session's defaults, as the server has them
  std::optional<Alone> wanted_;  // what the work lent the connection wants, for statements alone
  std::vector<ReadAhead> ahead_;
  PostgresLargeObjects large_objects_;
};

// Connects with libpq's URL or key=value form; application_name, when not
// empty, names the connection in pg_stat_activity. Throws DatabaseError
// (unavailable) with libpq's reason, which names no password.
std::unique_ptr<PostgresConnection> connect_postgres(const std::string& url, const std::string& application_name = {});

// Throws the DatabaseError the result's SQLSTATE calls for, then clears it.
[[noreturn]] void throw_postgres_error(PGconn* conn, PGresult* result, std::string_view what);

}  // namespace calvora::db
