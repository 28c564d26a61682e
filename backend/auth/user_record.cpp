#include "backend/auth/user_record.h"

#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/http/json_reader.h"

namespace calvora::auth {

namespace {

nlohmann::json optional_time(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

UserRecord user_from_row(const db::Row& row) {
  UserRecord user;
  user.id = row.text("id");
  user.email = row.text("email");
  user.password_hash = row.text("password_hash");
  user.is_admin = row.integer("is_admin") != 0;
  user.user_metadata = http::read_json(row.text("user_metadata"));
  if (!user.user_metadata.is_object()) user.user_metadata = nlohmann::json::object();
  user.email_confirmed_at = row.optional_text("email_confirmed_at");
  user.confirmation_sent_at = row.optional_text("confirmation_sent_at");
  user.last_sign_in_at = row.optional_text("last_sign_in_at");
  user.created_at = row.text("created_at");
  user.updated_at = row.text("updated_at");
  return user;
}

nlohmann::json app_metadata(const UserRecord& user) {
  nlohmann::json meta{{"provider", "email"}, {"providers", {"email"}}};
  if (user.is_admin) meta["calvora_role"] = "administrator";
  return meta;
}

nlohmann::json user_json(const UserRecord& user) {
  nlohmann::json identity{
      {"identity_id", user.id},
      {"id", user.id},
      {"user_id", user.id},
      {"identity_data",
       {{"email", user.email}, {"email_verified", user.email_confirmed_at.has_value()}, {"sub", user.id}}},
      {"provider", "email"},
      {"email", user.email},
      {"last_sign_in_at", optional_time(user.last_sign_in_at)},
      {"created_at", user.created_at},
      {"updated_at", user.updated_at},
  };
  nlohmann::json json{
      {"id", user.id},
      {"aud", "authenticated"},
      {"role", "authenticated"},
      {"email", user.email},
      {"email_confirmed_at", optional_time(user.email_confirmed_at)},
      {"confirmed_at", optional_time(user.email_confirmed_at)},
      {"phone", ""},
      {"last_sign_in_at", optional_time(user.last_sign_in_at)},
      {"app_metadata", app_metadata(user)},
      {"user_metadata", user.user_metadata},
      {"identities", nlohmann::json::array({identity})},
      {"created_at", user.created_at},
      {"updated_at", user.updated_at},
      {"is_anonymous", false},
  };
  if (user.confirmation_sent_at) json["confirmation_sent_at"] = *user.confirmation_sent_at;
  return json;
}

nlohmann::json obfuscated_user_json(const std::string& email, const nlohmann::json& metadata) {
  const auto now = db::now_text();
  UserRecord fake;
  fake.id = crypto::random_uuid();
  fake.email = email;
  fake.user_metadata = metadata;
  fake.confirmation_sent_at = now;
  fake.created_at = now;
  fake.updated_at = now;
  auto json = user_json(fake);
  json["identities"] = nlohmann::json::array();
  return json;
}

}  // namespace calvora::auth
