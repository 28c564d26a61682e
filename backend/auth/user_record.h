// A user account as stored, and its wire form (the GoTrue user object, whose
// keys without a value are left out).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::auth {

struct UserRecord {
  std::string id;
  std::string email;
  std::string password_hash;
  bool is_admin = false;
  nlohmann::json user_metadata = nlohmann::json::object();
  std::optional<std::string> email_confirmed_at;
  std::optional<std::string> confirmation_sent_at;
  std::optional<std::string> last_sign_in_at;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> banned_until;
  std::optional<std::string> deleted_at;
  std::optional<std::string> recovery_sent_at;
  std::optional<std::string> email_change;  // the new address while a change awaits its confirmations
  std::optional<std::string> email_change_sent_at;

  // Banned now: sign-in and refresh are refused until banned_until.
  bool banned_at(const std::string& now_text) const { return banned_until && *banned_until > now_text; }
};

UserRecord user_from_row(const db::Row& row);
nlohmann::json app_metadata(const UserRecord& user);
nlohmann::json user_json(const UserRecord& user);

// What sign-up answers for an address that already has a confirmed account
// while confirmation is on: a user-shaped reply with a random id and no
// identities, so that sign-up does not reveal which addresses exist.
nlohmann::json obfuscated_user_json(const std::string& email, const nlohmann::json& metadata);

}  // namespace calvora::auth
