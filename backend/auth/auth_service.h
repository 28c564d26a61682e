// The /auth/v1 endpoints (GoTrue-compatible): sign-up with metadata and
// e-mail confirmation (and its resend), password and refresh-token grants,
// the current user and its changes, recovery by e-mail, sign-out by scope,
// and the admin API (admin_api.h). A pure handler: Request in, Response out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backend/auth/access_tokens.h"
#include "backend/auth/account_store.h"
#include "backend/auth/admin_api.h"
#include "backend/auth/api_keys.h"
#include "backend/auth/auth_limits.h"
#include "backend/auth/rate_limiter.h"
#include "backend/auth/recovery_desk.h"
#include "backend/http/message.h"
#include "backend/http/router.h"
#include "backend/mail/outbox.h"

namespace calvora::auth {

struct AuthOptions {
  std::string site_url;  // base of the links in e-mails
  bool confirm_email = true;
  bool signup_enabled = true;  // CALVORA_AUTH_SIGNUP_ENABLED
  AuthLimits limits;
  RecoveryLimits recovery;
  AccountInUse account_in_use;  // refuses deleting accounts other modules still name
};

class AuthService {
 public:
  AuthService(AccountStore& accounts, const AccessTokens& tokens, const ApiKeys& keys, mail::Outbox& outbox,
              AuthOptions options);

  // path: what follows "/auth/v1", e.g. "/token".
  http::Response handle(const http::Request& request, std::string_view path);

  // The caller behind a bearer access token: a user (signature, expiry,
  // audience, role and a session that has not ended), a token this server
  // signed that has expired or whose session ended, or none.
  BearerCheck check_bearer(const http::Request& request, SessionCheck session = SessionCheck::bearer_check) const;
  // The same checks for a token that arrives outside a header (realtime joins).
  std::optional<VerifiedUser> verify_access_token(std::string_view token) const;

  // A confirmed administrator account: created, or an existing account
  // promoted with the new password. Throws http::ApiError for bad input.
  UserRecord create_admin(const std::string& email, const std::string& password);

  // Recovery links and their limits; the reset function uses them too.
  RecoveryDesk& recovery() { return recovery_; }

 private:
  // Signature and claims only: /user and /logout report an ended session themselves.
  std::optional<VerifiedUser> verify_token_only(const http::Request& request) const;
  http::Response sign_up(const http::Request& request);
  http::Response token(const http::Request& request);
  http::Response password_grant(const http::Request& request, const nlohmann::json& body);
  http::Response refresh_grant(const nlohmann::json& body);
  http::Response user(const http::Request& request);
  http::Response update_user(const http::Request& request);
  http::Response logout(const http::Request& request);
  http::Response verify(const http::Request& request);
  http::Response verify_recovery_link(const http::Request& request, const std::string& token);
  http::Response verify_post(const http::Request& request);
  http::Response recover(const http::Request& request);
  http::Response resend(const http::Request& request);
  http::Response settings() const;

  // The live caller of /user: 403 bad_jwt or session_not_found otherwise.
  VerifiedUser session_caller(const http::Request& request) const;
  // A session opened from a link (confirmation or recovery).
  std::pair<UserRecord, NewSession> open_link_session(const std::string& user_id);
  http::Response link_session(const std::string& user_id);
  // Where a link's redirect may lead: under the site only.
  std::string safe_redirect(const std::string& requested, const std::string& fallback_path) const;
  http::Response session_response(const UserRecord& user, const NewSession& session) const;
  void check_rate(RateLimiter& per_address, RateLimiter& per_client, const std::string& email,
                  const http::Request& request);
  void check_sign_in_rate(const std::string& email, const http::Request& request);

  AccountStore& accounts_;
  const AccessTokens& tokens_;
  const ApiKeys& keys_;
  mail::Outbox& outbox_;
  AuthOptions options_;
  RateLimiter sign_in_by_address_and_client_;
  RateLimiter sign_in_by_address_;
  RateLimiter sign_in_by_client_;
  RateLimiter sign_up_by_address_;
  RateLimiter sign_up_by_client_;
  RateLimiter verify_by_client_;
  RateLimiter email_change_by_user_;
  RecoveryDesk recovery_;
  AdminApi admin_;
  http::Router router_;
};

}  // namespace calvora::auth
