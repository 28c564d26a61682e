// Several commands in one round trip to the server (libpq's pipeline mode):
// queued, sent together with one sync, and their results read in order. Once
// one fails the server skips the rest up to the sync; the first failure is
// what throws.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

namespace calvora::db {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

class PostgresPipeline {
 public:
  // The connection must be idle (no command in flight).
  explicit PostgresPipeline(PGconn* conn);
  ~PostgresPipeline();
  PostgresPipeline(const PostgresPipeline&) = delete;
  PostgresPipeline& operator=(const PostgresPipeline&) = delete;

  // A command without parameters (BEGIN).
  void command(const char* sql, std::string_view what);
  // A prepared statement with its parameters' texts (nullptr for NULL).
  void execute(const char* name, int count, const char* const* values, std::string_view what);

  // Sends what was queued and reads every result: each command's, in order.
  // Throws the DatabaseError of the first command that failed.
  std::vector<Result> finish();

 private:
  void queued(int sent, std::string_view what);

  PGconn* conn_;
  std::vector<std::string_view> names_;
};

}  // namespace calvora::db
