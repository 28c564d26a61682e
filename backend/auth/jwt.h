// HS256 JSON Web Tokens: the access tokens and the signed storage links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvora::auth {

std::string sign_jwt(const nlohmann::json& claims, std::string_view secret);

enum class JwtFailure { malformed, wrong_algorithm, bad_signature, expired, wrong_audience };

struct JwtCheck {
  std::int64_t now = 0;                  // unix seconds
  std::optional<std::string> audience;   // required "aud" when set
};

struct JwtResult {
  std::optional<nlohmann::json> claims;  // set when valid
  JwtFailure failure = JwtFailure::malformed;
};

// Valid means: three unpadded base64url parts, header alg HS256, matching
// signature, an integer "exp" in the future, and the audience when asked.
JwtResult verify_jwt(std::string_view token, std::string_view secret, const JwtCheck& check);

}  // namespace calvora::auth
