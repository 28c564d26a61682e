// The changes announced across server processes on PostgreSQL, kept for a
// while after their notification: a notification too long for NOTIFY
// carries only the change's id, and a process that lost its listening
// connection reads what was committed meanwhile from here. writer_xid is
// the writing transaction's id, which orders the rows against a snapshot's
// horizon. One SQLite process delivers in memory and keeps nothing here.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::realtime {

inline constexpr std::string_view kChangeLogSchema = R"sql(
CREATE TABLE cv_realtime_changes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  created_ms INTEGER NOT NULL,
  payload TEXT NOT NULL
);
)sql";

inline constexpr std::string_view kChangeLogSchemaPostgres = R"sql(
CREATE TABLE cv_realtime_changes (
  id BIGSERIAL PRIMARY KEY,
  writer_xid xid8 NOT NULL DEFAULT pg_current_xact_id(),
  created_ms BIGINT NOT NULL DEFAULT (extract(epoch FROM clock_timestamp()) * 1000)::bigint,
  payload TEXT NOT NULL
);
CREATE INDEX cv_realtime_changes_created ON cv_realtime_changes(created_ms);
)sql";

// Registered at start-up with every other module's (app/service_declarations.cpp).
inline constexpr std::array<db::Migration, 1> kRealtimeMigrations{{
    {16, "changes announced across processes", kChangeLogSchema, kChangeLogSchemaPostgres},
}};

}  // namespace calvora::realtime
