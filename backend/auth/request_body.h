// Reading the JSON bodies of /auth/v1 requests: an object or nothing, and
// fields of the expected type (a field of another type reads as absent).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/http/json_reader.h"
#include "backend/http/message.h"

namespace calvora::auth {

// The body as a JSON object ({} when empty); throws http::ApiError otherwise.
nlohmann::json json_body(const http::Request& request);

using http::text_field;  // the string member, or ""
// Present and not null, yet not a string: the caller refuses it.
bool present_but_not_text(const nlohmann::json& body, const char* name);
std::optional<bool> bool_field(const nlohmann::json& body, const char* name);

}  // namespace calvora::auth
