// The auth service's error messages and their GoTrue wire shape.
#pragma once

#include "backend/http/api_error.h"
#include "backend/http/message.h"

namespace calvora::auth {

// The texts the page's catalogue knows; keep them exact.
inline constexpr const char* kInvalidCredentials = "Invalid login credentials";
inline constexpr const char* kEmailNotConfirmed = "Email not confirmed";
inline constexpr const char* kUserAlreadyRegistered = "User already registered";
inline constexpr const char* kPasswordTooShort = "Password should be at least 12 characters.";
inline constexpr const char* kInvalidEmail = "Invalid email address";
inline constexpr const char* kTooManyRequests = "Too many requests. Please try again later.";
inline constexpr const char* kUserBanned = "User is banned";
inline constexpr const char* kLinkInvalid = "Email link is invalid or has expired";

// {"code","error_code","message"} plus the version header the client reads
// the code by (and weak_password.reasons for a short password).
http::Response render_auth_error(const http::ApiError& error);

// Every auth reply carries the API version header, errors or not.
void add_auth_headers(http::Response& response);

}  // namespace calvora::auth
