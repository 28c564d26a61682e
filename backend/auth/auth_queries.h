// The named queries of the auth service.
#pragma once

#include "backend/db/database.h"

namespace calvora::auth::queries {

// Every column a UserRecord reads, as one literal so that queries can be joined to it.
#define CALVORA_AUTH_SELECT_USER                                                                      \
  "SELECT id, email, password_hash, is_admin, user_metadata, email_confirmed_at, confirmation_sent_at," \
  " last_sign_in_at, created_at, updated_at, banned_until, deleted_at, recovery_sent_at, email_change,"  \
  " email_change_sent_at FROM auth_users "

// The macro ends in a space, so the WHERE literal joins on directly. Deleted rows are not filtered
// in these lookups; callers that care must test deleted_at, as resend does.
inline constexpr db::Query kUserByEmail{"user_by_email", CALVORA_AUTH_SELECT_USER "WHERE email = ?1"};
inline constexpr db::Query kUserById{"user_by_id", CALVORA_AUTH_SELECT_USER "WHERE id = ?1"};
// Matches the stored hash, so the token from the link must be hashed before it is bound.
inline constexpr db::Query kUserByConfirmation{"user_by_confirmation", CALVORA_AUTH_SELECT_USER "WHERE confirmation_token_hash = ?1"};
// ?9 fills both created_at and updated_at, so a new row starts with the two equal.
inline constexpr db::Query kInsertUser{
    "insert_user",
    "INSERT INTO auth_users (id, email, password_hash, is_admin, user_metadata, email_confirmed_at,"
    " confirmation_token_hash, confirmation_sent_at, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)"};
// The new hash overwrites the old one, so an earlier link stops matching. A confirmed account is
// left untouched.
inline constexpr db::Query kRenewConfirmation{
    "renew_confirmation",
    "UPDATE auth_users SET confirmation_token_hash = ?2, confirmation_sent_at = ?3"
    " WHERE id = ?1 AND email_confirmed_at IS NULL"};
// The flag is separate from email_confirmed_at: an account can be confirmed while its mailbox is
// still unproven. kConfirmUser clears it, and kRenewMailboxProof acts only while it is set.
inline constexpr db::Query kMarkMailboxUnproven{
    "mark_mailbox_unproven", "UPDATE auth_users SET mailbox_unproven = 1 WHERE id = ?1"};
// A new link only when none went out in the last interval (?4: the cut-off time).
inline constexpr db::Query kRenewMailboxProof{
    "renew_mailbox_proof",
    "UPDATE auth_users SET confirmation_token_hash = ?2, confirmation_sent_at = ?3"
    " WHERE id = ?1 AND mailbox_unproven = 1 AND (confirmation_sent_at IS NULL OR confirmation_sent_at < ?4)"};
// COALESCE keeps an earlier confirmation time and fills it in only when there was none. Clearing
// the hash ends a pending confirmation link.
inline constexpr db::Query kMakeAdmin{
    "make_admin",
    "UPDATE auth_users SET is_admin = 1, password_hash = ?2, email_confirmed_at = COALESCE(email_confirmed_at, ?3),"
    " confirmation_token_hash = NULL, updated_at = ?3 WHERE id = ?1"};
// Sets the confirmation time outright, replacing an earlier one, and clears the hash so the link
// works once.
inline constexpr db::Query kConfirmUser{
    "confirm_user",
    "UPDATE auth_users SET email_confirmed_at = ?2, confirmation_token_hash = NULL, mailbox_unproven = 0,"
    " updated_at = ?2 WHERE id = ?1"};
inline constexpr db::Query kRecordSignIn{"record_sign_in",
                                         "UPDATE auth_users SET last_sign_in_at = ?2 WHERE id = ?1"};

inline constexpr db::Query kInsertSession{"insert_session",
                                          "INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?1, ?2, ?3)"};
// A revoked session and an unknown id both give no row.
inline constexpr db::Query kSessionActive{
    "session_active", "SELECT 1 AS active FROM auth_sessions WHERE id = ?1 AND revoked_at IS NULL"};
// The test on revoked_at keeps the first time and reason when a session is revoked twice.
inline constexpr db::Query kRevokeSession{
    "revoke_session",
    "UPDATE auth_sessions SET revoked_at = ?2, revoked_reason = ?3 WHERE id = ?1 AND revoked_at IS NULL"};
inline constexpr db::Query kRevokeUserSessions{
    "revoke_user_sessions",
    "UPDATE auth_sessions SET revoked_at = ?2, revoked_reason = ?3 WHERE user_id = ?1 AND revoked_at IS NULL"};
// ?2 is the session to keep, which moves the time and reason to ?3 and ?4, one place later than in
// the two queries above.
inline constexpr db::Query kRevokeOtherSessions{
    "revoke_other_sessions",
    "UPDATE auth_sessions SET revoked_at = ?3, revoked_reason = ?4"
    " WHERE user_id = ?1 AND id <> ?2 AND revoked_at IS NULL"};
// Run it before kRevokeUserSessions if the ids are needed; afterwards no row matches.
inline constexpr db::Query kUserLiveSessions{
    "user_live_sessions", "SELECT id FROM auth_sessions WHERE user_id = ?1 AND revoked_at IS NULL"};
inline constexpr db::Query kRecentlyRevokedSessions{
    "recently_revoked_sessions", "SELECT id FROM auth_sessions WHERE revoked_at IS NOT NULL AND revoked_at >= ?1"};
// Rate limits: the attempts of one limit and key since ?3 (unix milliseconds).
inline constexpr db::Query kCountRateEvents{
    "count_rate_events",
    "SELECT COUNT(*) AS n FROM auth_rate_events WHERE limit_name = ?1 AND limit_key = ?2 AND at_ms > ?3"};
inline constexpr db::Query kInsertRateEvent{
    "insert_rate_event", "INSERT INTO auth_rate_events (limit_name, limit_key, at_ms) VALUES (?1, ?2, ?3)"};
// Complements the count above at the same cut-off: with a window of 600000 ms at time 1000000, the
// cut-off is 400000, so an event at 400000 is swept and one at 400001 still counts.
inline constexpr db::Query kSweepRateEvents{
    "sweep_rate_events", "DELETE FROM auth_rate_events WHERE limit_name = ?1 AND at_ms <= ?2"};
// Not the plain opposite of kSessionActive: an unknown id gives no row in either.
inline constexpr db::Query kSessionRevoked{
    "session_revoked", "SELECT 1 AS revoked FROM auth_sessions WHERE id = ?1 AND revoked_at IS NOT NULL"};
inline constexpr db::Query kTouchSession{"touch_session",
                                         "UPDATE auth_sessions SET refreshed_at = ?2 WHERE id = ?1"};

inline constexpr db::Query kInsertRefreshToken{
    "insert_refresh_token",
    "INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?1, ?2, ?3)"};
// One row tells a used token from a revoked session, and names the session and account to act on.
inline constexpr db::Query kRefreshTokenState{
    "refresh_token_state",
    "SELECT t.session_id AS session_id, t.used_at AS used_at, s.revoked_at AS revoked_at, s.user_id AS user_id"
    " FROM auth_refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?1"};
// Only the first use changes a row. When two requests bring the same token, the second updates
// nothing, and the changed-row count shows it.
inline constexpr db::Query kUseRefreshToken{
    "use_refresh_token", "UPDATE auth_refresh_tokens SET used_at = ?2 WHERE token_hash = ?1 AND used_at IS NULL"};

// A single token is tried against both columns; kEmailChangeTokens then shows which of the two it
// matched.
inline constexpr db::Query kUserByEmailChangeToken{
    "user_by_email_change_token",
    CALVORA_AUTH_SELECT_USER "WHERE email_change_token_new_hash = ?1 OR email_change_token_current_hash = ?1"};
inline constexpr db::Query kEmailChangeTokens{
    "email_change_tokens",
    "SELECT email_change_token_new_hash AS new_hash, email_change_token_current_hash AS current_hash"
    " FROM auth_users WHERE id = ?1"};
inline constexpr db::Query kUpdateMetadata{
    "update_metadata", "UPDATE auth_users SET user_metadata = ?2, updated_at = ?3 WHERE id = ?1"};
inline constexpr db::Query kUpdatePassword{
    "update_password", "UPDATE auth_users SET password_hash = ?2, updated_at = ?3 WHERE id = ?1"};
// The sign-in address stays as it is until kApplyEmailChange. Starting again overwrites both
// hashes, so links from an earlier request stop matching.
inline constexpr db::Query kStartEmailChange{
    "start_email_change",
    "UPDATE auth_users SET email_change = ?2, email_change_token_new_hash = ?3,"
    " email_change_token_current_hash = ?4, email_change_sent_at = ?5, updated_at = ?5 WHERE id = ?1"};
// Clearing one hash spends that link and leaves the other pending.
inline constexpr db::Query kClearNewEmailToken{
    "clear_new_email_token", "UPDATE auth_users SET email_change_token_new_hash = NULL WHERE id = ?1"};
inline constexpr db::Query kClearCurrentEmailToken{
    "clear_current_email_token", "UPDATE auth_users SET email_change_token_current_hash = NULL WHERE id = ?1"};
// SQL reads the right-hand sides from the row as it was before the update, so email receives the
// pending address although email_change is set to NULL in the same statement.
inline constexpr db::Query kApplyEmailChange{
    "apply_email_change",
    "UPDATE auth_users SET email = email_change, email_change = NULL, email_change_sent_at = NULL,"
    " email_change_token_new_hash = NULL, email_change_token_current_hash = NULL,"
    " email_confirmed_at = COALESCE(email_confirmed_at, ?2), updated_at = ?2 WHERE id = ?1"};
// Unlike kConfirmUser, it keeps an earlier confirmation time and leaves mailbox_unproven alone,
// since an administrator's action does not show that the user reads the mailbox.
inline constexpr db::Query kConfirmByAdmin{
    "confirm_by_admin",
    "UPDATE auth_users SET email_confirmed_at = COALESCE(email_confirmed_at, ?2), confirmation_token_hash = NULL,"
    " updated_at = ?2 WHERE id = ?1"};
inline constexpr db::Query kSetBan{"set_ban",
                                   "UPDATE auth_users SET banned_until = ?2, updated_at = ?3 WHERE id = ?1"};
// The address is freed for a new account; the row stays for the records that name it.
inline constexpr db::Query kSoftDeleteUser{
    "soft_delete_user",
    "UPDATE auth_users SET email = ?2, password_hash = ?3, user_metadata = '{}', deleted_at = ?4,"
    " confirmation_token_hash = NULL, email_change = NULL, email_change_token_new_hash = NULL,"
    " email_change_token_current_hash = NULL, updated_at = ?4 WHERE id = ?1 AND deleted_at IS NULL"};
// Uses the same deleted_at filter as kUserPage, so the total agrees with the pages listed.
inline constexpr db::Query kCountUsers{"count_users",
                                       "SELECT count(*) AS n FROM auth_users WHERE deleted_at IS NULL"};
// The id settles ties in created_at; without it, accounts created at the same moment could repeat
// or vanish between pages. The third page of 50 is LIMIT 50 OFFSET 100.
inline constexpr db::Query kUserPage{
    "user_page", CALVORA_AUTH_SELECT_USER "WHERE deleted_at IS NULL ORDER BY created_at, id LIMIT ?1 OFFSET ?2"};

}  // namespace calvora::auth::queries
