/*
 * Queues SQL commands on a borrowed libpq connection and reads their results back in queueing
 * order. Calls that libpq accepts add an entry to queued_, and finish() walks that list to know
 * whether the next result belongs to a command or to a sync. A successful finish() also takes the
 * connection out of pipeline mode; the destructor does so for a pipeline dropped earlier.
 */
#include "backend/db/postgres_pipeline.h"

#include <algorithm>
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
  if (!queued_.empty() && PQpipelineSync(conn_)) {
    // One more than the queued syncs, for the one just sent: with one sync() in the queue, two
    // sync results have to be read.
    auto syncs = std::count_if(queued_.begin(), queued_.end(), [](const Queued& q) { return q.sync; }) + 1;
    while (syncs > 0) {
      PGresult* result = PQgetResult(conn_);
      if (!result) {
        // A null also separates the results of two commands, so it ends the loop only when the
        // connection has failed.
        if (PQstatus(conn_) != CONNECTION_OK) break;
        continue;
      }
      if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) --syncs;
      PQclear(result);
    }
  }
  PQexitPipelineMode(conn_);
}

void PostgresPipeline::queued(int sent, std::string_view what) {
  // Throwing before the push keeps queued_ equal to what libpq accepted. The entry only views the
  // text of what, which must stay alive until finish() is done.
  if (!sent) throw_postgres_error(conn_, nullptr, what);
  queued_.push_back({what});
}

void PostgresPipeline::command(const char* sql, std::string_view what) {
  queued(PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0), what);
}

void PostgresPipeline::execute(const char* name, int count, const char* const* values, std::string_view what) {
  queued(PQsendQueryPrepared(conn_, name, count, values, nullptr, nullptr, 0), what);
}

void PostgresPipeline::sync() {
  if (!PQpipelineSync(conn_)) throw_postgres_error(conn_, nullptr, "pipeline");
  queued_.push_back({"pipeline", true});
}

std::vector<Result> PostgresPipeline::finish() {
  if (!PQpipelineSync(conn_)) throw_postgres_error(conn_, nullptr, queued_.empty() ? "pipeline" : queued_.back().what);
  std::vector<Result> results;
  results.reserve(queued_.size());
  Result failure(nullptr, &PQclear);
  std::string_view failed;
  std::size_t commands = 0;
  bool lost = false;
  // Each command's result, then a null; a sync's result alone; after them all, the last sync's.
  for (const auto& q : queued_) {
    Result result(PQgetResult(conn_), &PQclear);
    if (!result) {  // the connection was lost: the error is the connection's
      lost = true;
      break;
    }
    if (q.sync) {
      if (PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC) {
        lost = true;
        break;
      }
      continue;
    }
    ++commands;
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    if (succeeded(result.get())) {
      results.push_back(std::move(result));
    } else if (!failure && PQresultStatus(result.get()) != PGRES_PIPELINE_ABORTED) {
      // Aborted results only echo an earlier failure. If the second of three commands fails, the
      // third is aborted and the error names the second.
      failure = std::move(result);
      failed = q.what;
    }
  }
  const Result sync(lost ? nullptr : PQgetResult(conn_), &PQclear);
  const bool synced = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
  // Cleared before the throws below, so the destructor does not sync and wait again.
  queued_.clear();
  const bool left = synced && PQexitPipelineMode(conn_);
  if (failure) throw_postgres_error(conn_, failure.release(), failed);
  if (!left || results.size() != commands) throw_postgres_error(conn_, nullptr, "pipeline");
  return results;
}

}  // namespace calvora::db
