// Reset links as stored: a random token of 64 lowercase hex digits goes into
// the e-mail, only its SHA-256 digest into cv_password_resets. A token works
// once, until it expires; using one retires every other link of the account.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "backend/db/database.h"

namespace calvora::reseller {

constexpr std::size_t kResetTokenBytes = 32;  // 64 hex digits

// "0-9a-f" only, exactly 64 of them.
bool is_reset_token(std::string_view token);

// The account's id for a sign-in e-mail address (already normalized).
std::optional<std::string> account_id_by_email(db::Connection& c, const std::string& email);

// Stores a new link for the user; returns the plain token, which exists nowhere else.
std::string issue_reset_token(db::Connection& c, const std::string& user_id,
                              std::chrono::system_clock::time_point now, std::chrono::seconds lifetime);

// The user whose unused, unexpired token this is; retires all the user's links.
std::optional<std::string> consume_reset_token(db::Connection& c, std::string_view token,
                                               std::chrono::system_clock::time_point now);

void store_password_hash(db::Connection& c, const std::string& user_id, const std::string& password_hash,
                         std::chrono::system_clock::time_point now);

}  // namespace calvora::reseller
