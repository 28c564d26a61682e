/*
 * Turns an ApiError into the JSON reply the client parses, with one code repeated in two body
 * fields and a header.
 */
#include "backend/auth/auth_errors.h"

namespace calvora::auth {

namespace {
constexpr const char* kApiVersion = "2024-01-01";
}

void add_auth_headers(http::Response& response) { response.headers.set("x-supabase-api-version", kApiVersion); }

http::Response render_auth_error(const http::ApiError& error) {
  // An error thrown without a code still needs one, as the body and the header both carry it.
  const std::string code = error.code().empty() ? "unexpected_failure" : error.code();
  nlohmann::json body{{"code", code}, {"error_code", code}, {"message", error.client_message()}};
  if (code == "weak_password") body["weak_password"] = {{"reasons", {"length"}}};
  auto response = http::Response::json(error.status(), body);
  response.headers.set("x-sb-error-code", code);
  add_auth_headers(response);
  return response;
}

}  // namespace calvora::auth
