// Test-only: POST <function>/diagnostics/publish lets the functional tests and
// the benchmark publish a row change as if a writer had committed it. The
// server registers it only when its settings enable the test hooks; it also
// needs the service key.
#pragma once

#include "backend/db/database.h"
#include "backend/functions/function_registry.h"
#include "backend/realtime/change_bus.h"

namespace calvora::realtime {

inline constexpr const char* kPublishRoute = "/diagnostics/publish";

// Body: {"table", "type", "record", "schema"?, "old_record"?}; 202 once committed.
void register_test_hooks(functions::FunctionService& service, db::Database& database, ChangeBus& bus);

}  // namespace calvora::realtime
