/*
 * Signs the claims of a signed-in user into a token and turns a presented token back into a
 * VerifiedUser. verify answers from a memory of tokens accepted earlier and falls back to
 * verify_uncached, which checks the signature and reads the claims. Callers pass the time in, so
 * nothing here reads a clock. The memory is the one state that changes after construction, and its
 * mutex guards it because the methods are const and may run on several threads.
 */
#include "backend/auth/access_tokens.h"

#include "backend/auth/jwt.h"

namespace calvora::auth {

AccessTokens::AccessTokens(std::string secret, std::string issuer)
    : secret_(std::move(secret)), issuer_(std::move(issuer)) {}

AccessTokens::Issued AccessTokens::issue(const UserRecord& user, const std::string& session_id,
                                         std::int64_t now) const {
  const std::int64_t expires_at = now + kAccessTokenLifetimeSeconds;
  const nlohmann::json claims{
      {"iss", issuer_},
      {"sub", user.id},
      {"aud", kAudience},
      {"exp", expires_at},
      {"iat", now},
      {"email", user.email},
      {"phone", ""},
      {"app_metadata", app_metadata(user)},
      {"user_metadata", user.user_metadata},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", nlohmann::json::array({{{"method", "password"}, {"timestamp", now}}})},
      {"session_id", session_id},
      {"is_anonymous", false},
  };
  return Issued{sign_jwt(claims, secret_), expires_at};
}

std::optional<VerifiedUser> AccessTokens::verify(std::string_view token, std::int64_t now) const {
  const std::string key(token);
  {
    std::lock_guard lock(cache_mutex_);
    const auto hit = verified_.find(key);
    if (hit != verified_.end()) {
      // The end is exclusive: a token expiring at 4600 passes at 4599 and fails at 4600. A stale
      // entry is refused without decoding, since the same text carries the same expiry.
      if (hit->second.expires_at > now) return hit->second;
      verified_.erase(hit);
      return std::nullopt;
    }
  }
  // Runs outside the lock, so a slow check does not hold up other requests. Two threads may verify
  // the same token; emplace then keeps the first entry.
  auto user = verify_uncached(token, now);
  if (user) {
    std::lock_guard lock(cache_mutex_);
    if (verified_.size() >= kVerifiedTokenCacheSize) verified_.clear();
    verified_.emplace(key, *user);
  }
  return user;
}

bool AccessTokens::expired(std::string_view token, std::int64_t now) const {
  return verify_jwt(token, secret_, JwtCheck{now, std::string(kAudience)}).failure == JwtFailure::expired;
}

std::optional<VerifiedUser> AccessTokens::verify_uncached(std::string_view token, std::int64_t now) const {
  const auto result = verify_jwt(token, secret_, JwtCheck{now, std::string(kAudience)});
  if (!result.claims) return std::nullopt;
  const auto& claims = *result.claims;
  const auto text = [&](const char* name) -> std::optional<std::string> {
    const auto it = claims.find(name);
    if (it == claims.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto sub = text("sub");
  const auto session = text("session_id");
  // A missing role compares unequal to the text, so it is refused like a wrong one.
  if (!sub || sub->empty() || !session || text("role") != "authenticated") return std::nullopt;
  VerifiedUser user;
  user.id = *sub;
  user.email = text("email").value_or("");
  user.session_id = *session;
  user.expires_at = claims["exp"].get<std::int64_t>();
  const auto meta = claims.find("app_metadata");
  user.is_admin = meta != claims.end() && meta->is_object() && meta->value("calvora_role", "") == "administrator";
  return user;
}

}  // namespace calvora::auth
