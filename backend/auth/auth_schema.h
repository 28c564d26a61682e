// The tables of accounts, sessions and rotating refresh tokens.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::auth {

inline constexpr std::string_view kAuthSchema = R"sql(
CREATE TABLE auth_users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  user_metadata TEXT NOT NULL DEFAULT '{}',
  email_confirmed_at TEXT,
  confirmation_token_hash TEXT UNIQUE,
  confirmation_sent_at TEXT,
  last_sign_in_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  refreshed_at TEXT,
  revoked_at TEXT,
  revoked_reason TEXT
);
CREATE INDEX auth_sessions_user ON auth_sessions(user_id);
CREATE TABLE auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX auth_refresh_tokens_session ON auth_refresh_tokens(session_id);
)sql";

// An account opened by a licence sale has a password its owner was never
// asked for; until the owner opens a link sent to the address (a password
// reset or a confirmation), it cannot register a reseller company.
inline constexpr std::string_view kMailboxProofSchema = R"sql(
ALTER TABLE auth_users ADD COLUMN mailbox_unproven INTEGER NOT NULL DEFAULT 0;
)sql";

// The account lifecycle the admin API and the signed-in user manage: bans,
// soft deletion, address changes confirmed from both mailboxes (only the
// links' digests are kept), and the recovery links, which the reset function
// and /auth/v1/recover share (the table was the reset function's own).
inline constexpr std::string_view kAccountLifecycleSchema = R"sql(
ALTER TABLE auth_users ADD COLUMN banned_until TEXT;
ALTER TABLE auth_users ADD COLUMN deleted_at TEXT;
ALTER TABLE auth_users ADD COLUMN recovery_sent_at TEXT;
ALTER TABLE auth_users ADD COLUMN email_change TEXT;
ALTER TABLE auth_users ADD COLUMN email_change_sent_at TEXT;
ALTER TABLE auth_users ADD COLUMN email_change_token_new_hash TEXT;
ALTER TABLE auth_users ADD COLUMN email_change_token_current_hash TEXT;
CREATE UNIQUE INDEX auth_users_email_change_new ON auth_users(email_change_token_new_hash);
CREATE UNIQUE INDEX auth_users_email_change_current ON auth_users(email_change_token_current_hash);
ALTER TABLE cv_password_resets RENAME TO auth_recovery_tokens;
DROP INDEX cv_password_resets_user;
CREATE INDEX auth_recovery_tokens_user ON auth_recovery_tokens(user_id, used_at);
)sql";

// The attempts counted by the rate limits, shared by every server process on
// the database; each limit deletes those that left its window.
inline constexpr std::string_view kRateEventSchema = R"sql(
CREATE TABLE auth_rate_events (
  limit_name TEXT NOT NULL,
  limit_key TEXT NOT NULL,
  at_ms INTEGER NOT NULL
);
CREATE INDEX auth_rate_events_key ON auth_rate_events(limit_name, limit_key, at_ms);
CREATE INDEX auth_rate_events_age ON auth_rate_events(limit_name, at_ms);
)sql";

// Registered at start-up with every other module's (app/service_declarations.cpp).
inline constexpr std::array<db::Migration, 4> kAuthMigrations{{
    {1, "auth users, sessions and refresh tokens", kAuthSchema},
    {9, "accounts whose owner has not proven the mailbox", kMailboxProofSchema},
    {11, "bans, soft deletion, address changes and shared recovery links", kAccountLifecycleSchema},
    {12, "rate limit attempts shared by every server process", kRateEventSchema},
}};

}  // namespace calvora::auth
