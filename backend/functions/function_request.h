// What an in-process service function receives: the parsed request and the
// caller, already verified. Handlers never see the API key or the raw token.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/auth/verified_user.h"
#include "backend/http/message.h"
#include "backend/http/multipart.h"
#include "backend/http/router.h"

namespace calvora::functions {

enum class BodyKind { none, json, form, bytes };

struct FunctionRequest {
  std::string method;
  std::string route;  // after the function name, still encoded: "/invoice/5f0c…"; "/" at least
  std::map<std::string, std::string> query;
  const http::Headers* headers = nullptr;
  BodyKind body_kind = BodyKind::none;
  nlohmann::json json;                 // BodyKind::json
  std::vector<http::FormPart> form;    // BodyKind::form
  std::string body;                    // the raw body, whatever its kind
  std::string content_type;
  std::optional<auth::VerifiedUser> user;  // none: no bearer token or one that failed verification
  bool service_caller = false;             // bearer token is the service key
  bool session_expired = false;            // no user: the token was genuine but has expired or was signed out
  bool session_unchecked = false;          // user: its route checks that the session has not ended (SessionCheck::route)
  std::string client_address;

  const http::FormPart* form_part(std::string_view name) const;
  // The refusal of a request that needs a signed-in caller and has none.
  const char* sign_in_message() const;
};

using FunctionHandler = std::function<http::Response(const FunctionRequest&, const http::RouteMatch&)>;

// A function's replies: JSON and the {"error": message} failure shape.
http::Response function_json(int status, const nlohmann::json& value);
http::Response function_error(int status, const std::string& message);

}  // namespace calvora::functions
