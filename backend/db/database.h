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

  std::optional<Row> query_one(const Query& query, const Params& params = {});
  // Runs part inside a savepoint: when it throws, its statements are undone,
  // the exception goes on, and the transaction may continue. On PostgreSQL a
  // failed statement otherwise dooms the whole transaction.
  void savepoint(const std::function<void()>& part);
};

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

  std::vector<Row> query(const Query& query, const Params& params = {});
  std::optional<Row> query_one(const Query& query, const Params& params = {});
  std::int64_t execute(const Query& query, const Params& params = {});
};

}  // namespace calvora::db
