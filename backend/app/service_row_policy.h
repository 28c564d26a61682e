// Who receives which live row change: the rules of every module that
// publishes changes, gathered when the server starts.
#pragma once

#include "backend/realtime/row_access.h"

namespace calvora::app {

realtime::RowPolicy service_row_policy();

}  // namespace calvora::app
