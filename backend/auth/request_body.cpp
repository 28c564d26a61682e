/*
 * Gives request handlers a body that is certain to be an object, and helpers that tell a missing
 * field from one of the wrong type.
 */
#include "backend/auth/request_body.h"

#include "backend/http/api_error.h"
#include "backend/http/json_reader.h"

namespace calvora::auth {

nlohmann::json json_body(const http::Request& request) {
  if (request.body.empty()) return nlohmann::json::object();
  auto body = http::read_json(request.body);
  if (!body.is_object()) {
    throw http::ApiError(http::ErrorKind::bad_request, "Request body must be a JSON object", "bad_json");
  }
  return body;
}

// {"email": 5} gives true; {"email": null} and {} give false.
bool present_but_not_text(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && !it->is_null() && !it->is_string();
}

// Only a JSON true or false counts: 1 and "true" give nullopt, just like a missing field.
std::optional<bool> bool_field(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace calvora::auth
