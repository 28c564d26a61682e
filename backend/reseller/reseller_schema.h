// Reseller members: one row per registered company, keyed by the auth user.
// profile and registry are JSON objects, kept as the page sends and reads them.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::reseller {

inline constexpr std::string_view kResellerSchema = R"sql(
CREATE TABLE cv_reseller_members (
  user_id TEXT PRIMARY KEY REFERENCES auth_users(id) ON DELETE CASCADE,
  role TEXT NOT NULL DEFAULT 'reseller',
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'active', 'suspended')),
  profile TEXT NOT NULL,
  registry TEXT NOT NULL DEFAULT '{}',
  language TEXT NOT NULL DEFAULT 'en',
  lookup_number TEXT NOT NULL DEFAULT '',
  lookup_country TEXT NOT NULL DEFAULT '',
  discount_bps INTEGER NOT NULL,
  commission_bps INTEGER NOT NULL,
  credit_limit_cents INTEGER NOT NULL,
  tax_mode TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX cv_reseller_members_status ON cv_reseller_members(status, created_at);
CREATE TABLE cv_reseller_notifications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('activation', 'registration', 'company_update')),
  payload TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX cv_reseller_notifications_created ON cv_reseller_notifications(created_at);
)sql";

// The review desk and password resets. Reset links are kept only as SHA-256
// digests, so a copy of the database opens no account; each link works once
// and for a limited time. The desk lists members newest first.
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

// One revision of the review desk's list that every change of a member row, or
// of a member's sign-in address, moves on, whoever writes it: a list written at
// one revision (with the sales' own revision for the balances) is still the list
// while both stand.
inline constexpr std::string_view kPartnerRevisionSchema = R"sql(
CREATE TABLE cv_reseller_partner_revision (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL
);
INSERT INTO cv_reseller_partner_revision (id, revision) VALUES (1, 1);
CREATE TRIGGER cv_reseller_members_revise_insert AFTER INSERT ON cv_reseller_members BEGIN
  UPDATE cv_reseller_partner_revision SET revision = revision + 1 WHERE id = 1;
END;
CREATE TRIGGER cv_reseller_members_revise_update AFTER UPDATE ON cv_reseller_members BEGIN
  UPDATE cv_reseller_partner_revision SET revision = revision + 1 WHERE id = 1;
END;
CREATE TRIGGER cv_reseller_members_revise_delete AFTER DELETE ON cv_reseller_members BEGIN
  UPDATE cv_reseller_partner_revision SET revision = revision + 1 WHERE id = 1;
END;
CREATE TRIGGER cv_reseller_members_revise_email AFTER UPDATE OF email ON auth_users BEGIN
  UPDATE cv_reseller_partner_revision SET revision = revision + 1 WHERE id = 1;
END;
)sql";

inline constexpr std::array<db::Migration, 3> kResellerMigrations{{
    {3, "reseller members and notifications", kResellerSchema},
    {5, "partner decisions and password resets", kPartnerSchema},
    {10, "revision of the review desk's list", kPartnerRevisionSchema},
}};

}  // namespace calvora::reseller
