/*
 * Keeps recovery links in the database from issue to use. Issuing stores a token's digest with its
 * expiry; consuming looks the digest up and marks all the user's open links as used. The two
 * mailbox updates are separate calls for what follows, and every function works on the caller's
 * connection, so the caller decides what commits together.
 */
#include "backend/auth/recovery_tokens.h"

#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"

namespace calvora::auth {

namespace {

constexpr db::Query kAccountByEmail{"recovery_account_by_email",
                                    "SELECT id FROM auth_users WHERE email = ?1 AND deleted_at IS NULL"};
constexpr db::Query kInsertToken{
    "recovery_insert_token",
    "INSERT INTO auth_recovery_tokens (token_hash, user_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)"};
constexpr db::Query kRecordSent{"recovery_record_sent", "UPDATE auth_users SET recovery_sent_at = ?2 WHERE id = ?1"};
// The comparison is strict, so a token is dead at its expiry moment. Times are compared as texts,
// so both have to come from db::time_text.
constexpr db::Query kLiveToken{
    "recovery_live_token",
    "SELECT user_id FROM auth_recovery_tokens WHERE token_hash = ?1 AND used_at IS NULL AND expires_at > ?2"};
// Only unused rows are touched, which keeps the time at which an earlier link was used.
constexpr db::Query kRetireTokens{"recovery_retire_tokens",
                                  "UPDATE auth_recovery_tokens SET used_at = ?2 WHERE user_id = ?1 AND used_at IS NULL"};
constexpr db::Query kStorePassword{"recovery_store_password",
                                   "UPDATE auth_users SET password_hash = ?2, mailbox_unproven = 0, updated_at = ?3"
                                   " WHERE id = ?1"};
// COALESCE keeps an earlier confirmation time. Clearing the confirmation digest ends a sign-up
// link that is still open.
constexpr db::Query kMailboxProven{
    "recovery_mailbox_proven",
    "UPDATE auth_users SET mailbox_unproven = 0, email_confirmed_at = COALESCE(email_confirmed_at, ?2),"
    " confirmation_token_hash = NULL WHERE id = ?1"};

}  // namespace

// Upper-case digits are refused too: the digest is taken over the text, so "AB" and "ab" would not
// match the same row anyway.
bool is_recovery_token(std::string_view token) {
  if (token.size() != 2 * kRecoveryTokenBytes) return false;
  for (const auto c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> account_id_by_email(db::Connection& c, const std::string& email) {
  const auto row = c.query_one(kAccountByEmail, {email});
  if (!row) return std::nullopt;
  return row->text("id");
}

// Earlier links stay valid when a new one is issued; they end by expiry or when the user's links
// are retired. The sent time is recorded along with the token.
std::string issue_recovery_token(db::Connection& c, const std::string& user_id,
                                 std::chrono::system_clock::time_point now, std::chrono::seconds lifetime) {
  auto token = crypto::random_hex(kRecoveryTokenBytes);
  c.execute(kInsertToken, {crypto::sha256_hex(token), user_id, db::time_text(now), db::time_text(now + lifetime)});
  c.execute(kRecordSent, {user_id, db::time_text(now)});
  return token;
}

// Run this in the same transaction as the change it permits: if that change rolls back, the link
// is usable again.
std::optional<std::string> consume_recovery_token(db::Connection& c, std::string_view token,
                                                  std::chrono::system_clock::time_point now) {
  // Malformed input ends here, before any hashing or query.
  if (!is_recovery_token(token)) return std::nullopt;
  const auto stamp = db::time_text(now);
  const auto row = c.query_one(kLiveToken, {crypto::sha256_hex(token), stamp});
  if (!row) return std::nullopt;
  auto user_id = row->text("user_id");
  // Retires by user, not by token: of three open links, using one ends the other two as well.
  c.execute(kRetireTokens, {user_id, stamp});
  return user_id;
}

void retire_recovery_tokens(db::Connection& c, const std::string& user_id, std::chrono::system_clock::time_point now) {
  c.execute(kRetireTokens, {user_id, db::time_text(now)});
}

// Expects the finished hash, never the plain password, and leaves the user's links alone;
// consume_recovery_token is what retires them.
void store_recovered_password(db::Connection& c, const std::string& user_id, const std::string& password_hash,
                              std::chrono::system_clock::time_point now) {
  c.execute(kStorePassword, {user_id, password_hash, db::time_text(now)});
}

void mark_mailbox_proven(db::Connection& c, const std::string& user_id, std::chrono::system_clock::time_point now) {
  c.execute(kMailboxProven, {user_id, db::time_text(now)});
}

}  // namespace calvora::auth
