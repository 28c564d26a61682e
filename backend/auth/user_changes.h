// Changes to an account that both its signed-in owner (PUT /user) and the
// admin API make: user metadata merged under the rule that keys the reseller
// service decides on stay out of it, and a new password that ends the other
// sessions and the live recovery links.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/auth/account_store.h"

namespace calvora::auth {

// Serialized user metadata may not grow past this: access tokens carry it,
// and a token must fit well inside the request header limit (http/limits.h).
constexpr std::size_t kMaxUserMetadataBytes = 8 * 1024;

// True for a key that could pass for a role, a member status or an
// administrator flag (the reseller service keeps those in its own tables):
// any key containing "role", "status" or "admin", or starting "calvora", in any case.
bool reserved_metadata_key(std::string_view key);

// `data` merged into `current`: each key set, a null value removes it.
// Throws http::ApiError for a non-object, a reserved key or an oversized result.
nlohmann::json merged_metadata(const nlohmann::json& current, const nlohmann::json& data);

// Within c: stores a checked, hashed password, ends every session of the
// user but `keep_session` (none: all of them) and retires its recovery links.
void replace_password(db::Connection& c, AccountStore& accounts, const std::string& user_id,
                      const std::string& password_hash, const std::optional<std::string>& keep_session);

}  // namespace calvora::auth
