/*
 * Runs transactions on SQLite through one writing connection and a pool of reading ones. A
 * transaction goes through run(), which begins, calls the work with the connection, and commits or
 * rolls back; callbacks registered meanwhile collect on the connection, and the outcome decides
 * which list is used. Commit callbacks run after the writer's lock is released or the reader is
 * returned, undo callbacks before that. Statements are prepared on first use and cached per
 * connection, so a connection must serve one thread at a time.
 */
#include "backend/db/sqlite_database.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace calvora::db {

namespace {

// SQLite keeps retrying a held lock for these five seconds, then gives up with SQLITE_BUSY, which
// fail() reports as Kind::busy.
constexpr int kBusyTimeoutMs = 5000;  // another process (the admin command) may hold the write lock

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  // The low byte of an extended result code is its primary code: a unique violation, 2067 (0x813),
  // masks to 19 (0x13), SQLITE_CONSTRAINT.
  const auto kind = (rc & 0xFF) == SQLITE_CONSTRAINT ? DatabaseError::Kind::constraint
                    : (rc & 0xFF) == SQLITE_BUSY     ? DatabaseError::Kind::busy
                                                     : DatabaseError::Kind::other;
  throw DatabaseError(kind, std::string(what) + ": " + sqlite3_errmsg(db));
}

class SqliteConnection final : public Connection {
 public:
  // The handle is borrowed: Handle closes it, after this object has finalized its statements.
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  }

  std::vector<Row> query(const Query& q, const Params& params) override {
    sqlite3_stmt* statement = prepare(q, params);
    std::vector<Row> rows;
    std::shared_ptr<std::vector<std::string>> columns;
    while (true) {
      const int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(statement);
        fail(db_, rc, q.name);
      }
      const int count = sqlite3_column_count(statement);
      if (!columns) {
        // The column names are read once, at the first row, and shared by the rows of this result;
        // an empty result never builds them.
        columns = std::make_shared<std::vector<std::string>>();
        for (int i = 0; i < count; ++i) columns->emplace_back(sqlite3_column_name(statement, i));
      }
      std::vector<Value> values;
      values.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) values.push_back(column_value(statement, i));
      rows.emplace_back(columns, std::move(values));
    }
    // The statement stays in the cache, and SQLite refuses new bindings on one that was stepped
    // but not reset.
    sqlite3_reset(statement);
    return rows;
  }

  std::int64_t execute(const Query& q, const Params& params) override {
    sqlite3_stmt* statement = prepare(q, params);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    // A statement that returns rows is accepted too, but it is stepped once and its row is
    // dropped.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(db_, rc, q.name);
    return sqlite3_changes(db_);
  }

  void execute_script(std::string_view sql) override {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      // The message belongs to SQLite, so it is copied before being freed and the exception
      // carries the copy.
      const std::string detail = message ? message : "unknown error";
      sqlite3_free(message);
      throw DatabaseError(DatabaseError::Kind::other, "script: " + detail);
    }
  }

  // A statement without parameters or rows (BEGIN, COMMIT), prepared once.
  void run_control(const char* sql) {
    sqlite3_stmt* statement = prepare(Query{sql, sql}, {});
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) fail(db_, rc, sql);
  }

  // Whatever failed, the transaction ends; SQLite may have rolled it back already.
  void roll_back() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  void after_commit(std::function<void()> callback) override { pending_.push_back(std::move(callback)); }
  void after_rollback(std::function<void()> callback) override { undo_.push_back(std::move(callback)); }

  // The exchange leaves the list empty, so no callback carries over into the connection's next
  // transaction.
  std::vector<std::function<void()>> take_pending() { return std::exchange(pending_, {}); }
  std::vector<std::function<void()>> take_undo() { return std::exchange(undo_, {}); }

 private:
  sqlite3_stmt* prepare(const Query& q, const Params& params) {
    // Query texts are constants, so their address identifies them.
    auto& statement = statements_[q.sql.data()];
    // A null slot means this text has not been prepared on this connection yet. The address works
    // as a key only while it keeps holding the same text, so a query built in a temporary buffer
    // must not come here.
    if (!statement) {
      const int rc = sqlite3_prepare_v3(db_, q.sql.data(), static_cast<int>(q.sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
      if (rc != SQLITE_OK) {
        statement = nullptr;
        // The empty slot goes too, leaving only usable statements for the destructor to finalize.
        statements_.erase(q.sql.data());
        fail(db_, rc, q.name);
      }
    }
    // A reset keeps the old bindings; clearing them makes a parameter that is not supplied NULL
    // instead of the previous call's value.
    sqlite3_clear_bindings(statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1, so params[0] binds to index 1.
      const int index = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      const auto& p = params[i];
      if (std::holds_alternative<std::monostate>(p)) rc = sqlite3_bind_null(statement, index);
      else if (const auto* n = std::get_if<std::int64_t>(&p)) rc = sqlite3_bind_int64(statement, index, *n);
      else if (const auto* d = std::get_if<double>(&p)) rc = sqlite3_bind_double(statement, index, *d);
      else {
        const auto& s = std::get<std::string>(p);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on how
        // long params lives.
        rc = sqlite3_bind_text64(statement, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) fail(db_, rc, q.name);
    }
    return statement;
  }

  static Value column_value(sqlite3_stmt* statement, int i) {
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
      case SQLITE_FLOAT: return sqlite3_column_double(statement, i);
      case SQLITE_NULL: return std::monostate{};
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        // The byte count is taken after the conversion to text, so it measures the UTF-8 form, and
        // zero bytes inside the value are kept.
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
      }
    }
  }

  sqlite3* db_;
  std::map<const char*, sqlite3_stmt*> statements_;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> undo_;
};

// Takes the write lock at the start, so waiting for another process happens here, before any work
// is done. A transaction that began by reading could be refused when it first tried to write.
constexpr const char* kBeginWrite = "BEGIN IMMEDIATE";
// A deferred transaction takes only the read lock of the snapshot, at its first read.
constexpr const char* kBeginRead = "BEGIN";
constexpr const char* kCommit = "COMMIT";

// SQLite counts every allocation under one lock of the whole process when
// memory statistics are on (its default), which the readers, each on its own
// thread, would otherwise take turns at; nothing here reads the statistics.
// This must come before SQLite's first use; later it changes nothing.
void configure_sqlite_once() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

sqlite3* open_handle(const std::filesystem::path& file, std::initializer_list<const char*> pragmas) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection. The write mutex, and lending each
  // reader to one call at a time, take its place.
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    // A failed open can still leave a handle that must be closed; closing null does nothing.
    sqlite3_close_v2(db);
    throw DatabaseError(DatabaseError::Kind::other, "cannot open " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  for (const char* pragma : pragmas) {
    char* message = nullptr;
    if (sqlite3_exec(db, pragma, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string detail = message ? message : "unknown error";
      sqlite3_free(message);
      sqlite3_close_v2(db);
      throw DatabaseError(DatabaseError::Kind::other, std::string(pragma) + ": " + detail);
    }
  }
  return db;
}

// A handle with its prepared statements, closed in that order.
struct Handle {
  explicit Handle(sqlite3* opened) : db(opened), connection(std::make_unique<SqliteConnection>(opened)) {}
  ~Handle() {
    connection.reset();
    sqlite3_close_v2(db);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  sqlite3* db;
  std::unique_ptr<SqliteConnection> connection;
};

// One connection writes, one transaction at a time. Reads run beside it and
// beside each other on connections of their own (in WAL mode a reader sees
// the last commit and never waits for the writer), opened when a read finds
// none free and kept; they refuse to write.
class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(sqlite3* writer, std::filesystem::path file) : file_(std::move(file)), writer_(writer) {}
  Dialect dialect() const override { return Dialect::sqlite; }

  void transaction(const std::function<void(Connection&)>& work) override {
    std::vector<std::function<void()>> committed;
    {
      std::lock_guard lock(write_mutex_);
      committed = run(*writer_.connection, kBeginWrite, work);
    }
    // Outside the lock, so a callback may start a transaction of its own. The commit already
    // stands, whatever a callback throws. Work itself must not call transaction() again on this
    // database, because the mutex is not recursive.
    for (auto& callback : committed) callback();
  }

  void read_transaction(const std::function<void(Connection&)>& work) override {
    std::vector<std::function<void()>> committed;
    auto reader = acquire_reader();
    try {
      committed = run(*reader->connection, kBeginRead, work);
    } catch (...) {
      // run() has already rolled back, so the reader can go back to the pool.
      release_reader(std::move(reader));
      throw;
    }
    release_reader(std::move(reader));
    for (auto& callback : committed) callback();
  }

 private:
  // The callbacks of a commit, to run once the connection is free again.
  static std::vector<std::function<void()>> run(SqliteConnection& connection, const char* begin,
                                                const std::function<void(Connection&)>& work) {
    // Outside the try: if the begin fails, work has not run and there is nothing to roll back.
    connection.run_control(begin);
    try {
      work(connection);
      // Inside the try, because a commit can fail as well and must then undo like failed work.
      connection.run_control(kCommit);
    } catch (...) {
      connection.roll_back();
      connection.take_pending();
      // For a write this still runs under write_mutex_, so an undo callback must not start a write
      // transaction here.
      run_undo(connection.take_undo());
      throw;
    }
    connection.take_undo();
    return connection.take_pending();
  }

  std::unique_ptr<Handle> acquire_reader() {
    {
      std::lock_guard lock(readers_mutex_);
      if (!idle_readers_.empty()) {
        auto reader = std::move(idle_readers_.back());
        idle_readers_.pop_back();
        return reader;
      }
    }
    // Opened with the pool unlocked, so a slow open does not hold up other reads. The pool grows
    // to the highest number of simultaneous reads: three at once leave three handles, kept until
    // the database is destroyed.
    return std::make_unique<Handle>(open_handle(file_, {"PRAGMA query_only=ON"}));
  }

  void release_reader(std::unique_ptr<Handle> reader) {
    std::lock_guard lock(readers_mutex_);
    idle_readers_.push_back(std::move(reader));
  }

  const std::filesystem::path file_;
  Handle writer_;
  std::mutex write_mutex_;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Handle>> idle_readers_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite(const std::filesystem::path& file) {
  return std::make_unique<SqliteDatabase>(
      open_handle(file, {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"}), file);
}

}  // namespace calvora::db
