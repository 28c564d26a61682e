/*
 * Turns an ErrorKind into its HTTP status and builds the exception that carries it.
 */
#include "backend/http/api_error.h"

namespace calvora::http {

int status_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::bad_request: return 400;
    case ErrorKind::unauthorized: return 401;
    case ErrorKind::forbidden: return 403;
    case ErrorKind::not_found: return 404;
    case ErrorKind::method_not_allowed: return 405;
    case ErrorKind::conflict: return 409;
    case ErrorKind::payload_too_large: return 413;
    case ErrorKind::range_not_satisfiable: return 416;
    case ErrorKind::unprocessable: return 422;
    case ErrorKind::too_many_requests: return 429;
    case ErrorKind::unavailable: return 503;
    case ErrorKind::internal: return 500;
  }
  // Reached only by a value that is no enumerator. The switch has no default, so compilers can
  // warn when a new kind is left out.
  return 500;
}

// The base class is initialised first and copies client_message before it is moved, so what() and
// client_message() hold the same text.
ApiError::ApiError(ErrorKind kind, std::string client_message, std::string code,
                   std::string log_detail)
    : std::runtime_error(client_message),
      kind_(kind),
      client_message_(std::move(client_message)),
      code_(std::move(code)),
      log_detail_(std::move(log_detail)) {}

}  // namespace calvora::http
