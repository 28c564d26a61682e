#include "backend/auth/user_record.h"

#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/http/json_reader.h"

namespace calvora::auth {

namespace {

// Tests presence, not content: a text that is present but empty is still written.
void set_if(nlohmann::json& json, const char* key, const std::optional<std::string>& value) {
  if (value) json[key] = *value;
}

}  // namespace

UserRecord user_from_row(const db::Row& row) {
  UserRecord user;
  user.id = row.text("id");
  user.email = row.text("email");
  user.password_hash = row.text("password_hash");
  user.is_admin = row.integer("is_admin") != 0;
  user.user_metadata = http::read_json(row.text("user_metadata"));
  // Stored JSON of another kind, such as an array or a number, becomes an empty object, so later
  // code can count on keys and values.
  if (!user.user_metadata.is_object()) user.user_metadata = nlohmann::json::object();
  // optional_text keeps NULL apart from a text; text() would give "", which set_if and has_value()
  // would take for a set time.
  user.email_confirmed_at = row.optional_text("email_confirmed_at");
  user.confirmation_sent_at = row.optional_text("confirmation_sent_at");
  user.last_sign_in_at = row.optional_text("last_sign_in_at");
  user.created_at = row.text("created_at");
  user.updated_at = row.text("updated_at");
  user.banned_until = row.optional_text("banned_until");
  user.deleted_at = row.optional_text("deleted_at");
  user.recovery_sent_at = row.optional_text("recovery_sent_at");
  user.email_change = row.optional_text("email_change");
  user.email_change_sent_at = row.optional_text("email_change_sent_at");
  return user;
}

nlohmann::json app_metadata(const UserRecord& user) {
  // The inner braces make a list: "providers" is ["email"], while "provider" is a plain string.
  nlohmann::json meta{{"provider", "email"}, {"providers", {"email"}}};
  // Present for administrators only. The same key in user metadata would be refused by
  // reserved_metadata_key, as it starts with "calvora".
  if (user.is_admin) meta["calvora_role"] = "administrator";
  return meta;
}

nlohmann::json user_json(const UserRecord& user) {
  // The single email identity is derived from the account itself, so all three of its ids are the
  // account's id.
  nlohmann::json identity{
      {"identity_id", user.id},
      {"id", user.id},
      {"user_id", user.id},
      {"identity_data",
       {{"email", user.email}, {"email_verified", user.email_confirmed_at.has_value()}, {"sub", user.id}}},
      {"provider", "email"},
      {"email", user.email},
      {"created_at", user.created_at},
      {"updated_at", user.updated_at},
  };
  set_if(identity, "last_sign_in_at", user.last_sign_in_at);
  // An account with deleted_at set shows an empty identities list.
  nlohmann::json json{
      {"id", user.id},
      {"aud", "authenticated"},
      {"role", "authenticated"},
      {"email", user.email},
      {"phone", ""},
      {"app_metadata", app_metadata(user)},
      {"user_metadata", user.user_metadata},
      {"identities", user.deleted_at ? nlohmann::json::array() : nlohmann::json::array({identity})},
      {"created_at", user.created_at},
      {"updated_at", user.updated_at},
      {"is_anonymous", false},
  };
  set_if(json, "email_confirmed_at", user.email_confirmed_at);
  set_if(json, "confirmed_at", user.email_confirmed_at);
  set_if(json, "confirmation_sent_at", user.confirmation_sent_at);
  set_if(json, "recovery_sent_at", user.recovery_sent_at);
  set_if(json, "new_email", user.email_change);
  set_if(json, "email_change_sent_at", user.email_change_sent_at);
  set_if(json, "last_sign_in_at", user.last_sign_in_at);
  set_if(json, "banned_until", user.banned_until);
  set_if(json, "deleted_at", user.deleted_at);
  return json;
}

nlohmann::json obfuscated_user_json(const std::string& email, const nlohmann::json& metadata) {
  const auto now = db::now_text();
  UserRecord fake;
  fake.id = crypto::random_uuid();
  fake.email = email;
  fake.user_metadata = metadata;
  // Marks the made-up account as awaiting confirmation; email_confirmed_at stays unset, so its
  // keys are left out.
  fake.confirmation_sent_at = now;
  fake.created_at = now;
  fake.updated_at = now;
  auto json = user_json(fake);
  // The made-up record is not deleted, so user_json has given it an identity, which is dropped
  // here.
  json["identities"] = nlohmann::json::array();
  return json;
}

}  // namespace calvora::auth
