/*
 * Recognises CORS preflights and puts the cross-origin headers on replies. A preflight reply gets
 * the permission lists plus the headers of any ordinary reply; a bare refusal gets the origin
 * alone. Headers are set, not added, so applying them twice leaves one value each.
 */
#include "backend/http/cors.h"

namespace calvora::http {

namespace {

// A browser refuses to send a request carrying a custom header that is not listed here, so a new
// client header must be added.
constexpr const char* kAllowHeaders =
    "apikey, authorization, content-type, x-client-info, x-supabase-api-version, "
    "accept-profile, content-profile, prefer, range, x-retry-count, x-upsert, cache-control, "
    "x-region, if-none-match";
constexpr const char* kAllowMethods = "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS";
// Without the version header exposed, a browser client loses every auth error code.
constexpr const char* kExposeHeaders =
    "x-supabase-api-version, x-sb-error-code, content-range, content-length, content-disposition, etag";
// 24 hours; browsers may cap it lower.
constexpr const char* kPreflightMaxAgeSeconds = "86400";

}  // namespace

// An OPTIONS request without this header is an ordinary request, not a preflight.
bool is_preflight(const Request& request) {
  return request.method == "OPTIONS" && request.headers.find("access-control-request-method");
}

Response preflight_response() {
  Response response = Response::empty(204);
  response.headers.set("access-control-allow-methods", kAllowMethods);
  response.headers.set("access-control-allow-headers", kAllowHeaders);
  response.headers.set("access-control-max-age", kPreflightMaxAgeSeconds);
  add_cors_headers(response);
  return response;
}

void add_cors_headers(Response& response) {
  add_allow_origin(response);
  response.headers.set("access-control-expose-headers", kExposeHeaders);
}

void add_allow_origin(Response& response) { response.headers.set("access-control-allow-origin", "*"); }

}  // namespace calvora::http
