// Several commands in one round trip to the server (libpq's pipeline mode):
// queued, sent together, and their results read in order. The commands up to
// a sync are one transaction unless they say otherwise; once one fails the
// server skips the rest up to the next sync. The first failure is what throws.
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
  // Ends the transaction of the commands queued so far: those after it start
  // another, and run also when one before it failed. Sent at once, but read
  // back without waiting, with the rest.
  void sync();

  // Sends what was queued and reads every result: each command's, in order.
  // Throws the DatabaseError of the first command that failed.
  std::vector<Result> finish();

 private:
  void queued(int sent, std::string_view what);

  // What was queued, in order: a command (named for errors) or a sync.
  struct Queued {
    std::string_view what;
    bool sync = false;
  };

  PGconn* conn_;
  std::vector<Queued> queued_;
};

}  // namespace calvora::db
