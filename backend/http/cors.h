// Cross-origin rules: the page may run on another origin (a browser tab or
// the shell's local origin), so every reply is readable from anywhere and the
// client's headers are allowed. No cookies are used, so '*' is safe.
#pragma once

#include "backend/http/message.h"

namespace calvora::http {

bool is_preflight(const Request& request);
Response preflight_response();
void add_cors_headers(Response& response);
// Only the origin: the server's own refusals (oversized, malformed, failed) carry no more.
void add_allow_origin(Response& response);

}  // namespace calvora::http
