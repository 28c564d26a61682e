/*
 * Keeps accounts, sessions and refresh tokens, and passes ended sessions on to the in-memory list
 * in revoked_. Methods that take a Connection work inside the caller's transaction; confirm,
 * refresh and the shorter end_sessions open their own. Confirmation and refresh tokens are hashed
 * before they are stored or looked up, so a lookup has to hash the presented text the same way.
 * Revocations reach the memory through after_commit, so a transaction that fails does not end a
 * session there.
 */
#include "backend/auth/account_store.h"

#include <chrono>

#include "backend/auth/auth_queries.h"
#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"

namespace calvora::auth {

namespace q = queries;

namespace {

using db::optional_value;

constexpr std::size_t kRefreshTokenBytes = 32;

std::optional<UserRecord> first_user(std::vector<db::Row> rows) {
  if (rows.empty()) return std::nullopt;
  return user_from_row(rows.front());
}

// The table receives the digest and the caller the plain token, which cannot be recovered later.
std::string issue_refresh_token(db::Connection& c, const std::string& session_id) {
  const auto token = crypto::random_hex(kRefreshTokenBytes);
  c.execute(q::kInsertRefreshToken, {crypto::sha256_hex(token), session_id, db::now_text()});
  return token;
}

}  // namespace

std::optional<UserRecord> AccountStore::find_by_email(db::Connection& c, const std::string& email) {
  return first_user(c.query(q::kUserByEmail, {email}));
}

std::optional<UserRecord> AccountStore::find_by_id(db::Connection& c, const std::string& id) {
  return first_user(c.query(q::kUserById, {id}));
}

UserRecord AccountStore::create_user(db::Connection& c, const std::string& email, const std::string& password_hash,
                                     const nlohmann::json& metadata, bool confirmed, bool is_admin,
                                     const std::optional<std::string>& confirmation_token) {
  const auto now = db::now_text();
  const auto id = crypto::random_uuid();
  // The token's digest and its sending time are both set or both null; confirm refuses an account
  // without a sending time.
  const std::optional<std::string> token_hash =
      confirmation_token ? std::optional(crypto::sha256_hex(*confirmation_token)) : std::nullopt;
  c.execute(q::kInsertUser, {id, email, password_hash, std::int64_t{is_admin ? 1 : 0}, metadata.dump(),
                             confirmed ? db::Value(now) : db::Value(std::monostate{}), optional_value(token_hash),
                             confirmation_token ? db::Value(now) : db::Value(std::monostate{}), now});
  // Reads the row back on the same connection, which sees the insert above before it is committed.
  return *find_by_id(c, id);
}

void AccountStore::renew_confirmation(db::Connection& c, const std::string& user_id,
                                      const std::string& confirmation_token) {
  c.execute(q::kRenewConfirmation, {user_id, crypto::sha256_hex(confirmation_token), db::now_text()});
}

void AccountStore::mark_mailbox_unproven(db::Connection& c, const std::string& user_id) {
  c.execute(q::kMarkMailboxUnproven, {user_id});
}

bool AccountStore::renew_mailbox_proof(db::Connection& c, const std::string& user_id,
                                       const std::string& confirmation_token, std::chrono::seconds interval) {
  const auto now = std::chrono::system_clock::now();
  // The second time is the cutoff for the previous link: at 12:00:00 with an interval of 60
  // seconds it is 11:59:00. The count of changed rows tells whether a link was due, so no separate
  // read is needed.
  return c.execute(q::kRenewMailboxProof, {user_id, crypto::sha256_hex(confirmation_token), db::time_text(now),
                                           db::time_text(now - interval)}) > 0;
}

void AccountStore::make_admin(db::Connection& c, const std::string& user_id, const std::string& password_hash) {
  c.execute(q::kMakeAdmin, {user_id, password_hash, db::now_text()});
}

std::optional<UserRecord> AccountStore::confirm(const std::string& token, std::int64_t max_age_seconds) {
  std::optional<UserRecord> confirmed;
  database_.transaction([&](db::Connection& c) {
    auto user = first_user(c.query(q::kUserByConfirmation, {crypto::sha256_hex(token)}));
    // An unknown token and an account without a sending time both leave the result empty, as does
    // a link that is too old.
    if (!user || !user->confirmation_sent_at) return;
    const auto cutoff = db::time_text(std::chrono::system_clock::now() - std::chrono::seconds(max_age_seconds));
    // With a maximum age of 3600 seconds at 12:00, the cutoff is 11:00: a link sent at 10:59 is
    // refused, one sent exactly at 11:00 still passes.
    if (*user->confirmation_sent_at < cutoff) return;  // ISO texts sort as times
    c.execute(q::kConfirmUser, {user->id, db::now_text()});
    confirmed = find_by_id(c, user->id);
  });
  return confirmed;
}

NewSession AccountStore::start_session(db::Connection& c, const std::string& user_id) {
  NewSession session;
  session.session_id = crypto::random_uuid();
  c.execute(q::kInsertSession, {session.session_id, user_id, db::now_text()});
  session.refresh_token = issue_refresh_token(c, session.session_id);
  return session;
}

void AccountStore::record_sign_in(db::Connection& c, const std::string& user_id) {
  c.execute(q::kRecordSignIn, {user_id, db::now_text()});
}

AccountStore::AccountStore(db::Database& database) : database_(database), revoked_(database) {
  revoked_.load(db::now_unix_seconds());
}

// Exchanges a refresh token for a new one in the same session. The outcome starts as not_found, so
// an early return that sets nothing reports that.
AccountStore::Refreshed AccountStore::refresh(const std::string& refresh_token) {
  Refreshed result;
  database_.transaction([&](db::Connection& c) {
    const auto hash = crypto::sha256_hex(refresh_token);
    const auto state = c.query_one(q::kRefreshTokenState, {hash});
    if (!state || !state->is_null("revoked_at")) return;
    const auto session_id = state->text("session_id");
    // Reuse is reported through the outcome and not by an exception, so the transaction ends
    // normally and the revocation is kept.
    if (!state->is_null("used_at")) {
      c.execute(q::kRevokeSession, {session_id, db::now_text(), std::string("refresh token reused")});
      // Captures session_id by value, because the callback runs after this lambda's locals are
      // gone.
      c.after_commit([this, session_id] { revoked_.add({session_id}, db::now_unix_seconds()); });
      result.outcome = RefreshOutcome::reused;
      return;
    }
    result.user = find_by_id(c, state->text("user_id"));
    if (!result.user) return;
    // Checked before the token is marked as used, so a banned user's attempt does not spend it.
    if (result.user->banned_at(db::now_text())) {
      result.outcome = RefreshOutcome::banned;
      return;
    }
    // Spending the old token and issuing the next share one transaction; otherwise a failure
    // between them could leave the client with no usable token.
    c.execute(q::kUseRefreshToken, {hash, db::now_text()});
    c.execute(q::kTouchSession, {session_id, db::now_text()});
    result.session.session_id = session_id;
    result.session.refresh_token = issue_refresh_token(c, session_id);
    result.outcome = RefreshOutcome::rotated;
  });
  return result;
}

bool AccountStore::session_active(const std::string& session_id) {
  return database_.read_one(q::kSessionActive, {session_id}).has_value();
}

void AccountStore::end_sessions(const std::string& user_id, const std::string& session_id, LogoutScope scope) {
  database_.transaction([&](db::Connection& c) { end_sessions(c, user_id, session_id, scope, "signed out"); });
}

void AccountStore::end_sessions(db::Connection& c, const std::string& user_id, const std::string& session_id,
                                LogoutScope scope, const std::string& reason) {
  const auto now = db::now_text();
  std::vector<std::string> ended;
  if (scope == LogoutScope::local) {
    // The session counts as ended only when the update changed a row.
    if (c.execute(q::kRevokeSession, {session_id, now, reason}) > 0) ended.push_back(session_id);
  } else {
    // The sessions are collected before the update below, which would leave none of them live to
    // be found. With sessions A, B and C and B as the current one, the scope others collects A and
    // C, while global collects all three.
    for (const auto& row : c.query(q::kUserLiveSessions, {user_id})) {
      if (scope == LogoutScope::others && row.text("id") == session_id) continue;
      ended.push_back(row.text("id"));
    }
    if (scope == LogoutScope::global) c.execute(q::kRevokeUserSessions, {user_id, now, reason});
    else c.execute(q::kRevokeOtherSessions, {user_id, session_id, now, reason});
  }
  // Function calls and realtime read the memory, not the table: the ended
  // sessions' unexpired access tokens stop working as soon as this commits.
  c.after_commit([this, ended = std::move(ended)] { revoked_.add(ended, db::now_unix_seconds()); });
}

}  // namespace calvora::auth
