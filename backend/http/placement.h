// Where a request's handler runs, decided once when the request is routed.
#pragma once

#include <functional>

#include "backend/http/message.h"

namespace calvora::http {

enum class Placement {
  handler_pool,  // the default: anything that touches the database or the disk
  io_thread,     // inline on the connection's I/O thread: work of microseconds, nothing that blocks
  outside_pool,  // outside calls, whose seconds of waiting must not hold the handler pool
};

// A request resolved to its handler: where it runs and what runs it.
struct RoutedRequest {
  Placement placement = Placement::handler_pool;
  std::function<Response(const Request&)> run;
};

}  // namespace calvora::http
