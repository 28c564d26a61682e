// A user account as stored, and its wire form (the GoTrue user object).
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
};

UserRecord user_from_row(const db::Row& row);
nlohmann::json app_metadata(const UserRecord& user);
nlohmann::json user_json(const UserRecord& user);

// What sign-up answers for an address that already has a confirmed account
// while confirmation is on: a user-shaped reply with a random id and no
// identities, so that sign-up does not reveal which addresses exist.
nlohmann::json obfuscated_user_json(const std::string& email, const nlohmann::json& metadata);

}  // namespace calvora::auth
