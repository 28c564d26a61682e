/*
 * Holds the database code that is the same for every driver: reading row values by column name,
 * savepoints, undo callbacks and the one-statement calls on Database. Those calls pass a lambda to
 * the virtual single_statement or independent_reads, so a driver chooses the transaction around
 * the statement by overriding these, and the answer comes back through a captured local.
 */
#include "backend/db/database.h"

#include <algorithm>

namespace calvora::db {

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

// An unknown column throws instead of reading as NULL. If two columns share a name, the first one
// is found.
const Value& Row::value(std::string_view column) const {
  const auto it = std::find(columns_->begin(), columns_->end(), column);
  if (it == columns_->end()) throw std::out_of_range("no column " + std::string(column));
  return values_[static_cast<std::size_t>(it - columns_->begin())];
}

bool Row::is_null(std::string_view column) const {
  return std::holds_alternative<std::monostate>(value(column));
}

std::string Row::text(std::string_view column) const { return optional_text(column).value_or(""); }

std::optional<std::string> Row::optional_text(std::string_view column) const {
  const auto& v = value(column);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return std::nullopt;
}

std::size_t Row::text_size() const {
  std::size_t size = 0;
  for (const auto& v : values_) {
    if (const auto* s = std::get_if<std::string>(&v)) size += s->size();
  }
  return size;
}

// A double loses its fraction (2.9 gives 2). A text is parsed by std::stoll, which throws when it
// does not begin with a number.
std::int64_t Row::integer(std::string_view column) const {
  const auto& v = value(column);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return std::stoll(*s);
  return 0;
}

std::optional<Row> Connection::query_one(const Query& q, const Params& params) {
  auto rows = query(q, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void Connection::savepoint(const std::function<void()>& part) {
  execute_script("SAVEPOINT cv_part");
  try {
    part();
  } catch (...) {
    // ROLLBACK TO undoes the statements but keeps the savepoint itself, hence the RELEASE after
    // it. Nested calls can share the one name, as it refers to the newest savepoint.
    execute_script("ROLLBACK TO SAVEPOINT cv_part; RELEASE SAVEPOINT cv_part");
    throw;
  }
  execute_script("RELEASE SAVEPOINT cv_part");
}

void run_undo(std::vector<std::function<void()>> undo) {
  // Runs backwards because a later effect may build on an earlier one.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // an undo that fails leaves what it could not remove; the rollback goes on
    }
  }
}

std::vector<Row> Database::query(const Query& q, const Params& params) {
  std::vector<Row> rows;
  // Assigns rather than appends, so if the driver runs the work again after a conflict, the rows
  // of the first attempt are replaced.
  single_statement([&](Connection& c) { rows = c.query(q, params); });
  return rows;
}

std::optional<Row> Database::query_one(const Query& q, const Params& params) {
  std::optional<Row> row;
  single_statement([&](Connection& c) { row = c.query_one(q, params); });
  return row;
}

std::optional<Row> Database::read_one(const Query& q, const Params& params) {
  std::optional<Row> row;
  independent_reads([&](Connection& c) { row = c.query_one(q, params); });
  return row;
}

std::int64_t Database::execute(const Query& q, const Params& params) {
  std::int64_t changed = 0;
  single_statement([&](Connection& c) { changed = c.execute(q, params); });
  return changed;
}

}  // namespace calvora::db
