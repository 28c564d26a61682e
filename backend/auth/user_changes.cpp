/*
 * Guards what goes into user metadata and writes a new password. merged_metadata works on a copy
 * and returns it without touching the database, so storing the result is up to its caller.
 * replace_password instead makes its changes on the connection it is given and leaves the commit
 * to the transaction around it.
 */
#include "backend/auth/user_changes.h"

#include <chrono>

#include "backend/auth/auth_queries.h"
#include "backend/auth/recovery_tokens.h"
#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/http/message.h"

namespace calvora::auth {

namespace {

constexpr std::string_view kReservedParts[] = {"role", "status", "admin"};
constexpr std::string_view kReservedPrefix = "calvora";

}  // namespace

bool reserved_metadata_key(std::string_view key) {
  const auto lower = http::to_lower_ascii(key);
  if (lower.starts_with(kReservedPrefix)) return true;
  for (const auto part : kReservedParts) {
    // Matches anywhere in the lowered key: "userRole" is reserved, and so is "parole".
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

nlohmann::json merged_metadata(const nlohmann::json& current, const nlohmann::json& data) {
  using http::ApiError;
  using http::ErrorKind;
  if (!data.is_object()) throw ApiError(ErrorKind::bad_request, "User metadata must be a JSON object", "validation_failed");
  auto merged = current.is_object() ? current : nlohmann::json::object();
  for (const auto& [key, value] : data.items()) {
    // Tested before the null check, so a reserved key cannot be removed this way either.
    if (reserved_metadata_key(key)) {
      throw ApiError(ErrorKind::unprocessable, "The user metadata key \"" + key + "\" is reserved", "validation_failed");
    }
    if (value.is_null()) merged.erase(key);
    else merged[key] = value;
  }
  // Measures the merged whole, so a small addition to a nearly full object can fail; exactly 8192
  // bytes still pass.
  if (merged.dump().size() > kMaxUserMetadataBytes) {
    throw ApiError(ErrorKind::payload_too_large, "User metadata is too large", "validation_failed");
  }
  return merged;
}

void replace_password(db::Connection& c, AccountStore& accounts, const std::string& user_id,
                      const std::string& password_hash, const std::optional<std::string>& keep_session) {
  // One instant serves both the password row and the retired recovery links.
  const auto now = std::chrono::system_clock::now();
  c.execute(queries::kUpdatePassword, {user_id, password_hash, db::time_text(now)});
  retire_recovery_tokens(c, user_id, now);
  accounts.end_sessions(c, user_id, keep_session.value_or(std::string()),
                        keep_session ? LogoutScope::others : LogoutScope::global, "password changed");
}

}  // namespace calvora::auth
