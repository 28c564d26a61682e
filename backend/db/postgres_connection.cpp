/*
 * Runs the portable queries over one libpq connection, with parameters sent as text and result
 * columns turned back into Values. begin and begin_alone send nothing; they note a held-back BEGIN
 * in begin_ or the session defaults needed in wanted_. The first statement then carries that along
 * with the reads announced in ahead_, in one pipelined round trip. query and execute go through
 * run for this, while execute_script and large_objects call send_begin. Work must start with begin
 * or begin_alone and finish with end, as these reset the shared state.
 */
#include "backend/db/postgres_connection.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "backend/db/postgres_dialect.h"
#include "backend/db/postgres_pipeline.h"

namespace calvora::db {

namespace {

// Type oids of the built-in types (pg_type.dat); every other type arrives as text.
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// Without an SQLSTATE, as when the connection broke or there is no result at all, the state of the
// connection decides between unavailable and other.
DatabaseError::Kind kind_of(PGconn* conn, const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return PQstatus(conn) == CONNECTION_OK ? DatabaseError::Kind::other : DatabaseError::Kind::unavailable;
  const std::string_view code(state);
  if (code.starts_with("23")) return DatabaseError::Kind::constraint;
  // serialization_failure, deadlock_detected, lock_not_available
  if (code == "40001" || code == "40P01" || code == "55P03") return DatabaseError::Kind::busy;
  // connection_exception, operator intervention (the server shutting down)
  if (code.starts_with("08") || code.starts_with("57P")) return DatabaseError::Kind::unavailable;
  return DatabaseError::Kind::other;
}

std::string parameter_text(const Value& value) {
  if (const auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value)) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // which fits well within 32 characters.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, *d);
    return std::string(text, end);
  }
  // A NULL would make std::get throw, so ParameterTexts handles NULL before calling this.
  return std::get<std::string>(value);
}

Value column_value(const PGresult* result, int row, int column) {
  // Must come first: libpq returns an empty string for NULL, which the conversions below would
  // take for a value.
  if (PQgetisnull(result, row, column)) return std::monostate{};
  const char* text = PQgetvalue(result, row, column);
  const auto size = static_cast<std::size_t>(PQgetlength(result, row, column));
  switch (PQftype(result, column)) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid: return static_cast<std::int64_t>(std::stoll(text));
    // Booleans arrive as "t" or "f" and become 1 or 0, so Row::integer can read them.
    case kBoolOid: return std::int64_t{text[0] == 't' ? 1 : 0};
    case kFloat4Oid:
    case kFloat8Oid: return std::stod(text);
    case kNumericOid:  // SUM of integers is numeric: whole values stay integers
      // "12" becomes an integer and "12.5" a double. A whole value beyond 64 bits makes std::stoll
      // throw.
      if (!std::memchr(text, '.', size)) return static_cast<std::int64_t>(std::stoll(text));
      return std::stod(text);
    default: return std::string(text, size);
  }
}

void ignore_notice(void*, const char*) {}

// A statement's parameters as libpq takes them: texts, nullptr for NULL.
class ParameterTexts {
 public:
  explicit ParameterTexts(const Params& params) {
    texts_.reserve(params.size());  // no reallocation: values_ points into texts_
    values_.reserve(params.size());
    for (const auto& p : params) {
      if (std::holds_alternative<std::monostate>(p)) {
        // Only keeps the two vectors in step; libpq is given the null pointer, which it takes as
        // NULL.
        texts_.emplace_back();
        values_.push_back(nullptr);
      } else {
        texts_.push_back(parameter_text(p));
        values_.push_back(texts_.back().c_str());
      }
    }
  }
  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> values_;
};

// The session's defaults for a statement sent without BEGIN (Alone); one command each, so that it can be pipelined.
constexpr const char* kAloneSerializable =
    "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ WRITE";
constexpr const char* kAloneSnapshotRead =
    "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY";
constexpr const char* kDefaultsChange = "session defaults";

const char* defaults_command(Alone alone) {
  return alone == Alone::serializable ? kAloneSerializable : kAloneSnapshotRead;
}

// Compares the addresses of the texts, not their contents, just as the key in prepared does. Two
// equal texts stored in different places therefore count as different statements, and a read
// announced with one is not found through the other.
bool same_statement(const Query& a, const Query& b) {
  return a.sql.data() == b.sql.data() && a.postgres.data() == b.postgres.data();
}

}  // namespace

std::unique_ptr<PostgresConnection> connect_postgres(const std::string& url, const std::string& application_name) {
  // The URL's own settings first; the application name, when given, after them wins.
  const char* keywords[] = {"dbname", application_name.empty() ? nullptr : "application_name", nullptr};
  // An empty application name puts a nullptr second in keywords, which ends the list there, so the
  // URL's own setting stands.
  const char* values[] = {url.c_str(), application_name.c_str(), nullptr};
  // The final 1 lets libpq expand dbname as a whole connection URL instead of taking it for a
  // plain database name.
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (!conn) throw DatabaseError(DatabaseError::Kind::unavailable, "cannot connect to PostgreSQL: out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    // Copied before PQfinish, which frees the connection and its message.
    std::string reason = PQerrorMessage(conn);
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    PQfinish(conn);
    throw DatabaseError(DatabaseError::Kind::unavailable, "cannot connect to PostgreSQL: " + reason);
  }
  // Notices ("already exists, skipping") are not errors and not the log's business.
  PQsetNoticeProcessor(conn, ignore_notice, nullptr);
  // From here the object owns conn, so its destructor closes the connection if open_session
  // throws.
  auto connection = std::make_unique<PostgresConnection>(conn);
  connection->open_session();
  return connection;
}

// Takes over result, which may be null, and frees it. The kind and the message are read out before
// PQclear because they come from it.
void throw_postgres_error(PGconn* conn, PGresult* result, std::string_view what) {
  const auto kind = kind_of(conn, result);
  std::string message = result ? PQresultErrorMessage(result) : "";
  if (message.empty()) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  PQclear(result);
  throw DatabaseError(kind, std::string(what) + ": " + message);
}

PostgresConnection::~PostgresConnection() { PQfinish(conn_); }

void PostgresConnection::open_session() {
  // A statement sent outside BEGIN ... COMMIT is then as serializable as the transactions.
  static const std::string settings = std::string("SET TIME ZONE 'UTC'; ") + kAloneSerializable;
  command(settings.c_str());
  alone_ = Alone::serializable;
}

// Returns null while a BEGIN is held back, inside a transaction started by begin, and when the
// session already has the wanted defaults. Two snapshot reads in a row thus send the change once.
// An empty alone_ means unknown and differs from any wanted value, so the change is sent.
const char* PostgresConnection::defaults_change() const {
  if (begin_ || !wanted_ || alone_ == wanted_) return nullptr;
  return defaults_command(*wanted_);
}

// Prepares a statement on first use and afterwards finds its name by the addresses of its texts,
// which must therefore stay in place as long as the connection. Names run s1, s2 and so on; a
// failed prepare adds no entry. run holds on to the returned references while it prepares further
// statements, so inserting into statements_ must not move the names already there.
const std::string& PostgresConnection::prepared(const Query& q) {
  const auto key = std::make_pair(q.sql.data(), q.postgres.data());
  if (const auto it = statements_.find(key); it != statements_.end()) return it->second;
  const auto name = "s" + std::to_string(statements_.size() + 1);
  const auto text = postgres_parameters(q.postgres.empty() ? q.sql : q.postgres);
  PGresult* result = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
  if (PQresultStatus(result) != PGRES_COMMAND_OK) throw_postgres_error(conn_, result, q.name);
  PQclear(result);
  return statements_.emplace(key, name).first->second;
}

void PostgresConnection::prefetch(const Query& q, const Params& params) {
  ahead_.push_back(ReadAhead{q, params, Result(nullptr, &PQclear)});
}

// Hands over the answer of an announced read, or nullptr if there is none yet. Query and
// parameters must both match. An entry is used up by the first match, so a later identical query
// goes to the server and sees changes made in between.
PGresult* PostgresConnection::take_ahead(const Query& q, const Params& params) {
  const auto found = std::find_if(ahead_.begin(), ahead_.end(), [&](const ReadAhead& read) {
    return same_statement(read.query, q) && read.params == params;
  });
  if (found == ahead_.end()) return nullptr;
  // Not sent yet: it goes now, as the statement asked for.
  PGresult* result = found->result.release();
  ahead_.erase(found);
  return result;
}

PGresult* PostgresConnection::run(const Query& q, const Params& params) {
  // An answer that came with an earlier statement is returned without another round trip; the
  // caller owns it.
  if (PGresult* read = take_ahead(q, params)) return read;
  const auto& name = prepared(q);
  const ParameterTexts texts(params);
  const char* change = defaults_change();
  // With nothing held back, one prepared execution is already a single round trip and needs no
  // pipeline.
  if (!begin_ && ahead_.empty() && !change) {
    PGresult* result = PQexecPrepared(conn_, name.c_str(), texts.count(), texts.values(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw_postgres_error(conn_, result, q.name);
    return result;
  }
  // A change of the session's defaults, the held-back BEGIN, the reads announced and not yet sent, then this
  // statement: one round trip.
  std::vector<ReadAhead*> reads;
  std::vector<const std::string*> read_names;
  std::vector<ParameterTexts> read_texts;
  // Each ParameterTexts points into its own strings, and the reads queued below use those
  // pointers; reserving keeps the elements in place.
  read_texts.reserve(ahead_.size());
  for (auto& read : ahead_) {
    // Already fetched by an earlier statement and still waiting to be asked for.
    if (read.result) continue;
    read_names.push_back(&prepared(read.query));  // before the pipeline, which cannot prepare and wait
    reads.push_back(&read);
    read_texts.emplace_back(read.params);
  }
  PostgresPipeline pipeline(conn_);
  if (change) {
    // Defaults count when a transaction starts: the change is a transaction of its own, before the statements'.
    alone_.reset();  // unknown until the round trip has gone through
    pipeline.command(change, kDefaultsChange);
    pipeline.sync();
  }
  const bool began = begin_ != nullptr;
  // Taking begin_ here sends BEGIN only once. It also tells end that a transaction may be open,
  // even if the round trip fails.
  if (began) pipeline.command(std::exchange(begin_, nullptr), "BEGIN");
  for (std::size_t i = 0; i < reads.size(); ++i) {
    pipeline.execute(read_names[i]->c_str(), read_texts[i].count(), read_texts[i].values(), reads[i]->query.name);
  }
  pipeline.execute(name.c_str(), texts.count(), texts.values(), q.name);
  auto results = pipeline.finish();
  if (change) alone_ = wanted_;
  // Skips the answer to the defaults change or to BEGIN; there is never both, as defaults_change
  // returns null while a BEGIN is held back. With BEGIN and two reads, the results are BEGIN,
  // read, read, statement, so next starts at index 1 and back() is the statement's own.
  auto next = results.begin() + (change ? 1 : 0) + (began ? 1 : 0);
  for (auto* read : reads) read->result = std::move(*next++);
  return results.back().release();
}

std::vector<Row> PostgresConnection::query(const Query& q, const Params& params) {
  // Owns the result from here, so it is freed even if a value conversion throws.
  const Result result(run(q, params), &PQclear);
  const int rows = PQntuples(result.get());
  const int count = PQnfields(result.get());
  // One list of names is shared by all rows instead of being copied into each.
  auto columns = std::make_shared<std::vector<std::string>>();
  for (int i = 0; i < count; ++i) columns->emplace_back(PQfname(result.get(), i));
  std::vector<Row> out;
  out.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) values.push_back(column_value(result.get(), r, i));
    out.emplace_back(columns, std::move(values));
  }
  return out;
}

std::int64_t PostgresConnection::execute(const Query& q, const Params& params) {
  const Result result(run(q, params), &PQclear);
  const char* changed = PQcmdTuples(result.get());
  // PQcmdTuples gives an empty string for commands without a row count, which becomes 0.
  return changed && *changed ? std::stoll(changed) : 0;
}

void PostgresConnection::execute_script(std::string_view sql) {
  send_begin();
  const auto text = postgres_script(sql);
  // PQexec accepts several statements in one string, which a prepared statement cannot. It returns
  // the last result, so a script ending in a SELECT, such as the advisory lock of the migrations,
  // reports PGRES_TUPLES_OK.
  PGresult* result = PQexec(conn_, text.c_str());
  if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK) {
    throw_postgres_error(conn_, result, "script");
  }
  PQclear(result);
}

LargeObjects* PostgresConnection::large_objects() {
  // Large object calls do not pass through run, and their descriptors live only inside a
  // transaction, so a held-back BEGIN has to go out first.
  send_begin();
  return &large_objects_;
}

// Keeps only the pointer, so sql must stay valid until the first statement sends it. Reads left
// from earlier work are dropped, since their answers belong to another transaction, and wanted_ is
// cleared because defaults matter only to statements sent without BEGIN.
void PostgresConnection::begin(const char* sql) {
  large_objects_.forget_descriptors();
  ahead_.clear();
  begin_ = sql;
  wanted_.reset();
}

void PostgresConnection::begin_alone(Alone alone) {
  large_objects_.forget_descriptors();
  ahead_.clear();
  begin_ = nullptr;
  wanted_ = alone;
}

// Reads announced but never asked for are dropped. A null sql, for work that ran without BEGIN,
// sends nothing.
void PostgresConnection::end(const char* sql) {
  ahead_.clear();
  if (std::exchange(begin_, nullptr)) return;  // no statement ran: there is no transaction to end
  if (sql) command(sql);
}

void PostgresConnection::send_begin() {
  if (const char* sql = std::exchange(begin_, nullptr)) {
    command(sql);
  } else if (const char* change = defaults_change()) {
    // Cleared before the command, so that if it throws, the defaults count as unknown and are sent
    // again next time.
    alone_.reset();
    command(change);
    alone_ = wanted_;
  }
}

void PostgresConnection::command(const char* sql) {
  // The command may end a transaction, and the server closes large object descriptors with it.
  large_objects_.forget_descriptors();
  PGresult* result = PQexec(conn_, sql);
  if (PQresultStatus(result) != PGRES_COMMAND_OK) throw_postgres_error(conn_, result, sql);
  // COMMIT of a transaction a failed statement doomed rolls back, and says so only here.
  const bool rolled_back = std::strcmp(sql, "COMMIT") == 0 && std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0;
  PQclear(result);
  if (rolled_back) throw DatabaseError(DatabaseError::Kind::other, "COMMIT: the transaction had failed and was rolled back");
}

}  // namespace calvora::db
