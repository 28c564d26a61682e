// The admin API of the Supabase client (`auth.admin`) under /auth/v1/admin:
// users created, listed by page, read, updated (confirmation, ban, password,
// metadata) and soft-deleted, and sign-up or recovery links generated. Only a
// caller whose bearer token is the secret (service) key gets in; the key is
// compared in constant time, and each call leaves one line in the access log
// naming the action and the account, never a key, token or password.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "backend/auth/access_tokens.h"
#include "backend/auth/account_store.h"
#include "backend/auth/api_keys.h"
#include "backend/auth/recovery_desk.h"
#include "backend/http/message.h"
#include "backend/http/router.h"

namespace calvora::auth {

constexpr std::size_t kDefaultUsersPerPage = 50;
constexpr std::size_t kMaxUsersPerPage = 1000;
// The longest ban: 100 years, what the client documents as "permanent".
constexpr std::int64_t kMaxBanSeconds = 876000LL * 3600;

// True when other modules keep records of the account that a deletion
// would orphan (sales): such an account is refused deletion.
using AccountInUse = std::function<bool(db::Connection& c, const std::string& user_id)>;

// Go duration text as the client sends ban_duration ("24h", "1h30m", "90s");
// the seconds, or nothing when malformed, zero or longer than the longest ban.
std::optional<std::int64_t> parse_ban_duration(std::string_view text);

class AdminApi {
 public:
  AdminApi(AccountStore& accounts, const ApiKeys& keys, RecoveryDesk& recovery, std::string site_url,
           AccountInUse in_use);

  // path: what follows "/auth/v1", starting "/admin/". Throws http::ApiError.
  http::Response handle(const http::Request& request, std::string_view path);

 private:
  void check_caller(const http::Request& request) const;
  http::Response create_user(const http::Request& request);
  http::Response list_users(const http::Request& request);
  http::Response get_user(const std::string& id);
  http::Response update_user(const http::Request& request, const std::string& id);
  http::Response delete_user(const std::string& id);
  http::Response generate_link(const http::Request& request);

  AccountStore& accounts_;
  const ApiKeys& keys_;
  RecoveryDesk& recovery_;
  std::string site_url_;
  AccountInUse in_use_;
  http::Router router_;
};

}  // namespace calvora::auth
