// Access tokens: HS256 JWTs in the shape the Supabase client and Realtime
// expect, valid one hour, and their verification.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>

#include "backend/auth/user_record.h"
#include "backend/auth/verified_user.h"

namespace calvora::auth {

constexpr std::int64_t kAccessTokenLifetimeSeconds = 3600;  // the client refreshes 120 s before expiry
constexpr const char* kAudience = "authenticated";
constexpr std::size_t kVerifiedTokenCacheSize = 4096;  // about one hour of active sessions

class AccessTokens {
 public:
  AccessTokens(std::string secret, std::string issuer);

  struct Issued {
    std::string token;
    std::int64_t expires_at = 0;
  };
  Issued issue(const UserRecord& user, const std::string& session_id, std::int64_t now) const;

  // Signature, expiry, audience and role are checked; the session is not
  // (that needs the database; see AccountStore::session_active).
  std::optional<VerifiedUser> verify(std::string_view token, std::int64_t now) const;
  // Signed by this server with the right audience, but past its expiry.
  bool expired(std::string_view token, std::int64_t now) const;

  const std::string& secret() const { return secret_; }

 private:
  std::optional<VerifiedUser> verify_uncached(std::string_view token, std::int64_t now) const;

  std::string secret_;
  std::string issuer_;
  // Tokens already verified, so that a session's every request does not
  // decode and re-sign its token; entries still expire with their token.
  mutable std::mutex cache_mutex_;
  mutable std::unordered_map<std::string, VerifiedUser> verified_;
};

}  // namespace calvora::auth
