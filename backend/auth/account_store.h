// Accounts, sessions and refresh tokens in the database. Refresh tokens are
// stored as SHA-256 digests and rotate on every use; presenting a used one
// ends its session (the whole family of tokens), since it means a copy leaked.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/auth/revoked_sessions.h"
#include "backend/auth/user_record.h"
#include "backend/db/database.h"

namespace calvora::auth {

struct NewSession {
  std::string session_id;
  std::string refresh_token;  // the only time the plain token exists
};

enum class LogoutScope { local, global, others };

class AccountStore {
 public:
  // Reads the recently revoked sessions, so the database must be migrated.
  explicit AccountStore(db::Database& database);

  std::optional<UserRecord> find_by_email(db::Connection& c, const std::string& email);
  std::optional<UserRecord> find_by_id(db::Connection& c, const std::string& id);

  UserRecord create_user(db::Connection& c, const std::string& email, const std::string& password_hash,
                         const nlohmann::json& metadata, bool confirmed, bool is_admin,
                         const std::optional<std::string>& confirmation_token);
  // An unconfirmed sign-up repeated: a new link, the first password and metadata kept.
  void renew_confirmation(db::Connection& c, const std::string& user_id, const std::string& confirmation_token);
  // An account opened for someone else (a licence sale): confirmed, but its
  // owner has not proven the mailbox yet.
  void mark_mailbox_unproven(db::Connection& c, const std::string& user_id);
  // Gives such an account a new confirmation link, unless one went out less
  // than `interval` ago; false when no link is due (or the mailbox is proven).
  bool renew_mailbox_proof(db::Connection& c, const std::string& user_id, const std::string& confirmation_token,
                           std::chrono::seconds interval);
  void make_admin(db::Connection& c, const std::string& user_id, const std::string& password_hash);

  // Confirms the account whose link token this is, if sent less than max_age_seconds ago.
  std::optional<UserRecord> confirm(const std::string& token, std::int64_t max_age_seconds);

  NewSession start_session(db::Connection& c, const std::string& user_id);
  void record_sign_in(db::Connection& c, const std::string& user_id);

  enum class RefreshOutcome { rotated, not_found, reused, banned };
  struct Refreshed {
    RefreshOutcome outcome = RefreshOutcome::not_found;
    std::optional<UserRecord> user;
    NewSession session;
  };
  Refreshed refresh(const std::string& refresh_token);

  bool session_active(const std::string& session_id);
  // True for a session that ended, through this process or another.
  bool session_revoked(const std::string& session_id) { return revoked_.contains(session_id); }
  // True for a session this process knows to have ended, without reading the database.
  bool session_known_revoked(const std::string& session_id) const { return revoked_.known(session_id); }
  void end_sessions(const std::string& user_id, const std::string& session_id, LogoutScope scope);
  // The same within a transaction of the caller's; the sessions count as ended once it commits.
  void end_sessions(db::Connection& c, const std::string& user_id, const std::string& session_id, LogoutScope scope,
                    const std::string& reason);

  db::Database& database() { return database_; }

 private:
  db::Database& database_;
  RevokedSessions revoked_;
};

}  // namespace calvora::auth
