// The portable database interface: named queries with positional parameters
// ("?1", "?2"...), rows as named values, and transactions that run callbacks
// after commit (how the change bus learns of committed writes). No driver type
// appears here, so the same handlers run on SQLite and PostgreSQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calvora::db {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Params = std::vector<Value>;

// NULL for an absent text, the text otherwise.
inline Value optional_value(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value(std::monostate{});
}

// A statement with a name for logs and errors; the text lives in each module's queries file.
// postgres is the statement's PostgreSQL text where the two dialects differ (also
// with "?N" parameters); empty where the one text serves both.
struct Query {
  std::string_view name;
  std::string_view sql;
  std::string_view postgres = {};
};

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

  bool is_null(std::string_view column) const;
  std::string text(std::string_view column) const;  // "" for NULL
  std::optional<std::string> optional_text(std::string_view column) const;
  std::int64_t integer(std::string_view column) const;  // 0 for NULL
  std::size_t text_size() const;  // bytes of all text values, to size a buffer for the row
  const Value& value(std::string_view column) const;

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Value> values_;
};

class DatabaseError : public std::runtime_error {
 public:
  // busy: the database could not run the transaction now (a lock, a
  // serialisation conflict); unavailable: the server cannot be reached.
  enum class Kind { constraint, busy, unavailable, other };
  DatabaseError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Byte streams the database keeps beside its rows (PostgreSQL's large
// objects), written and read in chunks inside the surrounding transaction, so
// that none needs to sit whole in memory; created and removed with it (a
// rolled-back transaction leaves no object behind). Throws DatabaseError.
class LargeObjects {
 public:
  virtual ~LargeObjects() = default;
  // A new, empty object; its id is the server's.
  virtual std::int64_t create() = 0;
  // Appends bytes to an object this transaction created.
  virtual void append(std::int64_t id, std::string_view bytes) = 0;
  // Up to size bytes from offset; fewer only at the end of the object.
  virtual std::size_t read(std::int64_t id, std::uint64_t offset, char* into, std::size_t size) = 0;
  virtual void remove(std::int64_t id) = 0;
};

// Statements inside one transaction.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::vector<Row> query(const Query& query, const Params& params = {}) = 0;
  // Returns the number of rows changed.
  virtual std::int64_t execute(const Query& query, const Params& params = {}) = 0;
  // Several statements without parameters (migrations).
  virtual void execute_script(std::string_view sql) = 0;
  // Runs after the surrounding transaction commits; dropped on rollback.
  virtual void after_commit(std::function<void()> callback) = 0;
  // Undoes an effect outside the database made for the surrounding
  // transaction (a file written beside its row) when the transaction rolls
  // back, also before it runs again; dropped on commit. Must not throw.
  virtual void after_rollback(std::function<void()> callback) = 0;
  // Announces a read this transaction makes later (query or query_one with the
  // same query and parameters) and whose rows no statement before then
  // changes: where each statement is a round trip to a server, the read
  // travels with the next statement sent. Nothing to do elsewhere.
  virtual void prefetch(const Query& /*query*/, const Params& /*params*/ = {}) {}
  // The database's large objects; nullptr where it keeps none (SQLite).
  virtual LargeObjects* large_objects() { return nullptr; }

  std::optional<Row> query_one(const Query& query, const Params& params = {});
  // Runs part inside a savepoint: when it throws, its statements are undone,
  // the exception goes on, and the transaction may continue. On PostgreSQL a
  // failed statement otherwise dooms the whole transaction.
  void savepoint(const std::function<void()>& part);
};

// For drivers: runs a rolled-back transaction's undo callbacks, last first.
void run_undo(std::vector<std::function<void()>> undo);

enum class Dialect { sqlite, postgres };

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // Commits when work returns, rolls back when it throws (and rethrows).
  // Not re-entrant: work must not start another transaction. Transactions
  // behave as if run one after another; on PostgreSQL one that conflicts
  // with a concurrent one is rolled back and work runs again, so work keeps
  // its effects outside the database idempotent (or defers them to
  // after_commit).
  virtual void transaction(const std::function<void(Connection&)>& work) = 0;
  // For work that only reads: one consistent view of the data, without taking
  // up front the write lock a transaction takes. Work must not write.
  virtual void read_transaction(const std::function<void(Connection&)>& work) { transaction(work); }
  // For work of one statement: the statement is its own transaction, with the
  // same guarantees; on PostgreSQL without a BEGIN and a COMMIT around it, so
  // one round trip to the server instead of three. query, query_one and
  // execute below run here.
  virtual void single_statement(const std::function<void(Connection&)>& work) { transaction(work); }
  // For work that only reads, needs no one view of the data across its
  // statements, and whose answer nothing written relies on (what writes reads
  // again in its own transaction): on PostgreSQL without BEGIN and COMMIT,
  // each round trip to the server (a statement with the reads announced ahead
  // of it) a read-only snapshot of its own, of what had committed when it
  // began (REPEATABLE READ: without the predicate locks a serializable read
  // takes and the server keeps and checks against concurrent writers); a
  // write fails. Elsewhere a read transaction.
  virtual void independent_reads(const std::function<void(Connection&)>& work) { read_transaction(work); }

  std::vector<Row> query(const Query& query, const Params& params = {});
  std::optional<Row> query_one(const Query& query, const Params& params = {});
  std::int64_t execute(const Query& query, const Params& params = {});
  // query_one for a read whose answer nothing written relies on, such as a
  // check made on every call: run as independent_reads, so on SQLite beside
  // the writer rather than behind it.
  std::optional<Row> read_one(const Query& query, const Params& params = {});
};

}  // namespace calvora::db
