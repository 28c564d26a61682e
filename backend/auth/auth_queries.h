// The named queries of the auth service.
#pragma once

#include "backend/db/database.h"

namespace calvora::auth::queries {

inline constexpr const char* kUserColumns =
    "id, email, password_hash, is_admin, user_metadata, email_confirmed_at, confirmation_sent_at,"
    " last_sign_in_at, created_at, updated_at";

inline constexpr db::Query kUserByEmail{
    "user_by_email",
    "SELECT id, email, password_hash, is_admin, user_metadata, email_confirmed_at, confirmation_sent_at,"
    " last_sign_in_at, created_at, updated_at FROM auth_users WHERE email = ?1"};
inline constexpr db::Query kUserById{
    "user_by_id",
    "SELECT id, email, password_hash, is_admin, user_metadata, email_confirmed_at, confirmation_sent_at,"
    " last_sign_in_at, created_at, updated_at FROM auth_users WHERE id = ?1"};
inline constexpr db::Query kUserByConfirmation{
    "user_by_confirmation",
    "SELECT id, email, password_hash, is_admin, user_metadata, email_confirmed_at, confirmation_sent_at,"
    " last_sign_in_at, created_at, updated_at FROM auth_users WHERE confirmation_token_hash = ?1"};
inline constexpr db::Query kInsertUser{
    "insert_user",
    "INSERT INTO auth_users (id, email, password_hash, is_admin, user_metadata, email_confirmed_at,"
    " confirmation_token_hash, confirmation_sent_at, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)"};
inline constexpr db::Query kRenewConfirmation{
    "renew_confirmation",
    "UPDATE auth_users SET confirmation_token_hash = ?2, confirmation_sent_at = ?3"
    " WHERE id = ?1 AND email_confirmed_at IS NULL"};
inline constexpr db::Query kMarkMailboxUnproven{
    "mark_mailbox_unproven", "UPDATE auth_users SET mailbox_unproven = 1 WHERE id = ?1"};
// A new link only when none went out in the last interval (?4: the cut-off time).
inline constexpr db::Query kRenewMailboxProof{
    "renew_mailbox_proof",
    "UPDATE auth_users SET confirmation_token_hash = ?2, confirmation_sent_at = ?3"
    " WHERE id = ?1 AND mailbox_unproven = 1 AND (confirmation_sent_at IS NULL OR confirmation_sent_at < ?4)"};
inline constexpr db::Query kMakeAdmin{
    "make_admin",
    "UPDATE auth_users SET is_admin = 1, password_hash = ?2, email_confirmed_at = COALESCE(email_confirmed_at, ?3),"
    " confirmation_token_hash = NULL, updated_at = ?3 WHERE id = ?1"};
inline constexpr db::Query kConfirmUser{
    "confirm_user",
    "UPDATE auth_users SET email_confirmed_at = ?2, confirmation_token_hash = NULL, mailbox_unproven = 0,"
    " updated_at = ?2 WHERE id = ?1"};
inline constexpr db::Query kRecordSignIn{"record_sign_in",
                                         "UPDATE auth_users SET last_sign_in_at = ?2 WHERE id = ?1"};

inline constexpr db::Query kInsertSession{"insert_session",
                                          "INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?1, ?2, ?3)"};
inline constexpr db::Query kSessionActive{
    "session_active", "SELECT 1 AS active FROM auth_sessions WHERE id = ?1 AND revoked_at IS NULL"};
inline constexpr db::Query kRevokeSession{
    "revoke_session",
    "UPDATE auth_sessions SET revoked_at = ?2, revoked_reason = ?3 WHERE id = ?1 AND revoked_at IS NULL"};
inline constexpr db::Query kRevokeUserSessions{
    "revoke_user_sessions",
    "UPDATE auth_sessions SET revoked_at = ?2, revoked_reason = ?3 WHERE user_id = ?1 AND revoked_at IS NULL"};
inline constexpr db::Query kRevokeOtherSessions{
    "revoke_other_sessions",
    "UPDATE auth_sessions SET revoked_at = ?3, revoked_reason = ?4"
    " WHERE user_id = ?1 AND id <> ?2 AND revoked_at IS NULL"};
inline constexpr db::Query kUserLiveSessions{
    "user_live_sessions", "SELECT id FROM auth_sessions WHERE user_id = ?1 AND revoked_at IS NULL"};
inline constexpr db::Query kRecentlyRevokedSessions{
    "recently_revoked_sessions", "SELECT id FROM auth_sessions WHERE revoked_at IS NOT NULL AND revoked_at >= ?1"};
inline constexpr db::Query kTouchSession{"touch_session",
                                         "UPDATE auth_sessions SET refreshed_at = ?2 WHERE id = ?1"};

inline constexpr db::Query kInsertRefreshToken{
    "insert_refresh_token",
    "INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?1, ?2, ?3)"};
inline constexpr db::Query kRefreshTokenState{
    "refresh_token_state",
    "SELECT t.session_id AS session_id, t.used_at AS used_at, s.revoked_at AS revoked_at, s.user_id AS user_id"
    " FROM auth_refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?1"};
inline constexpr db::Query kUseRefreshToken{
    "use_refresh_token", "UPDATE auth_refresh_tokens SET used_at = ?2 WHERE token_hash = ?1 AND used_at IS NULL"};

}  // namespace calvora::auth::queries
