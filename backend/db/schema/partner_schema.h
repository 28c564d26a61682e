// The review desk and password resets. Reset links are kept only as SHA-256
// digests, so a copy of the database opens no account; each link works once
// and for a limited time. The desk lists members newest first.
#pragma once

#include <string_view>

namespace calvora::db::schema {

inline constexpr std::string_view kPartnerSchema = R"sql(
CREATE TABLE cv_password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX cv_password_resets_user ON cv_password_resets(user_id, used_at);
CREATE INDEX cv_reseller_members_created ON cv_reseller_members(created_at);
)sql";

}  // namespace calvora::db::schema
