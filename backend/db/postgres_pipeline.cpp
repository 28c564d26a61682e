#include "backend/db/postgres_pipeline.h"

#include <utility>

#include "backend/db/postgres_connection.h"

namespace calvora::db {

namespace {

bool succeeded(const PGresult* result) {
  const auto status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

PostgresPipeline::PostgresPipeline(PGconn* conn) : conn_(conn) {
  if (!PQenterPipelineMode(conn_)) throw_postgres_error(conn_, nullptr, "pipeline");
}

PostgresPipeline::~PostgresPipeline() {
  if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF) return;
  // Left before finish (a command that could not be queued): what was queued is sent and dropped.
  if (!names_.empty() && PQpipelineSync(conn_)) {
    for (;;) {
      PGresult* result = PQgetResult(conn_);
      if (!result) {
        if (PQstatus(conn_) != CONNECTION_OK) break;
        continue;
      }
      const bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
      PQclear(result);
      if (synced) break;
    }
  }
  PQexitPipelineMode(conn_);
}

void PostgresPipeline::queued(int sent, std::string_view what) {
  if (!sent) throw_postgres_error(conn_, nullptr, what);
  names_.push_back(what);
}

void PostgresPipeline::command(const char* sql, std::string_view what) {
  queued(PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0), what);
}

void PostgresPipeline::execute(const char* name, int count, const char* const* values, std::string_view what) {
  queued(PQsendQueryPrepared(conn_, name, count, values, nullptr, nullptr, 0), what);
}

std::vector<Result> PostgresPipeline::finish() {
  if (!PQpipelineSync(conn_)) throw_postgres_error(conn_, nullptr, names_.empty() ? "pipeline" : names_.back());
  std::vector<Result> results;
  results.reserve(names_.size());
  Result failure(nullptr, &PQclear);
  std::string_view failed;
  // Each command's result, then a null; after them all, the sync's.
  for (const auto what : names_) {
    Result result(PQgetResult(conn_), &PQclear);
    if (!result) break;  // the connection was lost: the error is the connection's
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    if (succeeded(result.get())) {
      results.push_back(std::move(result));
    } else if (!failure && PQresultStatus(result.get()) != PGRES_PIPELINE_ABORTED) {
      failure = std::move(result);
      failed = what;
    }
  }
  const Result sync(PQgetResult(conn_), &PQclear);
  const bool synced = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
  const auto sent = std::exchange(names_, {}).size();
  const bool left = synced && PQexitPipelineMode(conn_);
  if (failure) throw_postgres_error(conn_, failure.release(), failed);
  if (!left || results.size() != sent) throw_postgres_error(conn_, nullptr, "pipeline");
  return results;
}

}  // namespace calvora::db
