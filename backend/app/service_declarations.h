// What each module declares about itself, gathered in one place when the
// server starts: the schema versions of its tables, who receives the live
// changes of its rows, and which of its routes take uploads.
#pragma once

#include "backend/db/migrations.h"
#include "backend/http/limits.h"
#include "backend/realtime/row_access.h"

namespace calvora::app {

// Throws std::logic_error when two modules declare one version (a build mistake).
const db::SchemaRegistry& service_schema();

realtime::RowPolicy service_row_policy();

http::BodyLimits service_body_limits();

}  // namespace calvora::app
