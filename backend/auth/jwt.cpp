/*
 * Signs claims into a three-part HS256 token and checks such tokens. Verification runs in a fixed
 * order: shape, algorithm, signature, and only then the claims with their expiry and audience. The
 * first check that fails decides the reported reason.
 */
#include "backend/auth/jwt.h"

#include "backend/crypto/crypto.h"
#include "backend/http/json_reader.h"

namespace calvora::auth {

namespace {

JwtResult failed(JwtFailure why) { return JwtResult{std::nullopt, why}; }

// The claim may be one string or an array of them; in an array one match is enough, and items that
// aren't strings are skipped.
bool audience_matches(const nlohmann::json& aud, const std::string& wanted) {
  if (aud.is_string()) return aud.get<std::string>() == wanted;
  if (aud.is_array()) {
    for (const auto& item : aud) {
      if (item.is_string() && item.get<std::string>() == wanted) return true;
    }
  }
  return false;
}

}  // namespace

std::string sign_jwt(const nlohmann::json& claims, std::string_view secret) {
  // The header never varies, so it is encoded once, on the first call.
  static const std::string kHeader = crypto::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string token = kHeader + "." + crypto::base64url_encode(claims.dump());
  // At this point token holds "header.payload", exactly the text the signature has to cover; the
  // right side is evaluated before anything is appended.
  token += "." + crypto::base64url_encode(crypto::hmac_sha256(secret, token));
  return token;
}

JwtResult verify_jwt(std::string_view token, std::string_view secret, const JwtCheck& check) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return failed(JwtFailure::malformed);
  const auto second = token.find('.', first + 1);
  // Exactly two dots are accepted: "a.b" and "a.b.c.d" are both malformed.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return failed(JwtFailure::malformed);
  }
  const auto header_text = crypto::base64url_decode(token.substr(0, first));
  const auto payload_text = crypto::base64url_decode(token.substr(first + 1, second - first - 1));
  const auto signature = crypto::base64url_decode(token.substr(second + 1));
  if (!header_text || !payload_text || !signature) return failed(JwtFailure::malformed);

  const auto header = http::read_json(*header_text);
  if (!header.is_object()) return failed(JwtFailure::malformed);
  const auto alg = header.find("alg");
  // The algorithm is pinned here instead of being taken from the token, so a header naming "none"
  // or another algorithm can't choose how it is checked.
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") {
    return failed(JwtFailure::wrong_algorithm);
  }
  // The MAC is computed over the encoded text as received, up to the second dot, so nothing has to
  // be re-encoded identically. The payload is parsed only after this passes.
  if (!crypto::constant_time_equal(*signature, crypto::hmac_sha256(secret, token.substr(0, second)))) {
    return failed(JwtFailure::bad_signature);
  }
  auto claims = http::read_json(*payload_text);
  if (!claims.is_object()) return failed(JwtFailure::malformed);
  const auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number_integer()) return failed(JwtFailure::malformed);
  // The expiry second itself is too late: exp 1000 passes at now 999 and fails at 1000.
  if (exp->get<std::int64_t>() <= check.now) return failed(JwtFailure::expired);
  if (check.audience) {
    const auto aud = claims.find("aud");
    if (aud == claims.end() || !audience_matches(*aud, *check.audience)) return failed(JwtFailure::wrong_audience);
  }
  // On success the failure member carries no meaning; callers must test claims first.
  return JwtResult{std::move(claims), JwtFailure::malformed};
}

}  // namespace calvora::auth
