// The schema of the whole service: every module's versions, gathered in one
// registry when the server starts.
#pragma once

#include "backend/db/migrations.h"

namespace calvora::app {

// Throws std::logic_error when two modules declare one version (a build mistake).
const db::SchemaRegistry& service_schema();

}  // namespace calvora::app
