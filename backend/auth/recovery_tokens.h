// Recovery links as stored: a random token of 64 lowercase hex digits goes
// into the e-mail, only its SHA-256 digest into auth_recovery_tokens. A token
// works once, until it expires; using one retires every other link of the
// account. The reset function and /auth/v1/recover|verify share them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "backend/db/database.h"

namespace calvora::auth {

constexpr std::size_t kRecoveryTokenBytes = 32;  // 64 hex digits

// "0-9a-f" only, exactly 64 of them.
bool is_recovery_token(std::string_view token);

// The live account's id for a sign-in e-mail address (already normalized).
std::optional<std::string> account_id_by_email(db::Connection& c, const std::string& email);

// Stores a new link for the user; returns the plain token, which exists nowhere else.
std::string issue_recovery_token(db::Connection& c, const std::string& user_id,
                                 std::chrono::system_clock::time_point now, std::chrono::seconds lifetime);

// The user whose unused, unexpired token this is; retires all the user's links.
std::optional<std::string> consume_recovery_token(db::Connection& c, std::string_view token,
                                                  std::chrono::system_clock::time_point now);

// Retires the user's live links (a password changed another way).
void retire_recovery_tokens(db::Connection& c, const std::string& user_id, std::chrono::system_clock::time_point now);

// A new password through a recovery link: the link proved the mailbox too.
void store_recovered_password(db::Connection& c, const std::string& user_id, const std::string& password_hash,
                              std::chrono::system_clock::time_point now);

// A recovery session opened from a link: the link proves the mailbox (and confirms the address).
void mark_mailbox_proven(db::Connection& c, const std::string& user_id, std::chrono::system_clock::time_point now);

}  // namespace calvora::auth
