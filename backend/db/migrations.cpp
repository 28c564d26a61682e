#include "backend/db/migrations.h"

#include <array>
#include <set>
#include <string>

#include "backend/db/schema/partner_schema.h"
#include "backend/db/schema/product_schema.h"
#include "backend/db/schema/sales_schema.h"
#include "backend/db/timestamps.h"

namespace calvora::db {

namespace {

constexpr Query kCreateMigrationTable{"create_migration_table",
                                      "CREATE TABLE IF NOT EXISTS cv_schema_migrations ("
                                      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)"};
constexpr Query kAppliedVersions{"applied_versions", "SELECT version FROM cv_schema_migrations ORDER BY version"};
constexpr Query kRecordVersion{"record_version",
                               "INSERT INTO cv_schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)"};

constexpr std::string_view kAuthSchema = R"sql(
CREATE TABLE auth_users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  user_metadata TEXT NOT NULL DEFAULT '{}',
  email_confirmed_at TEXT,
  confirmation_token_hash TEXT UNIQUE,
  confirmation_sent_at TEXT,
  last_sign_in_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  refreshed_at TEXT,
  revoked_at TEXT,
  revoked_reason TEXT
);
CREATE INDEX auth_sessions_user ON auth_sessions(user_id);
CREATE TABLE auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX auth_refresh_tokens_session ON auth_refresh_tokens(session_id);
)sql";

constexpr std::string_view kMailSchema = R"sql(
CREATE TABLE mail_outbox (
  id TEXT PRIMARY KEY,
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  eml_file TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'sent', 'failed')),
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at TEXT NOT NULL,
  sent_at TEXT
);
CREATE INDEX mail_outbox_pending ON mail_outbox(status, created_at);
)sql";

// Reseller members: one row per registered company, keyed by the auth user.
// profile and registry are JSON objects, kept as the page sends and reads them.
constexpr std::string_view kResellerSchema = R"sql(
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

// An account opened by a licence sale is confirmed without its owner having
// been asked; until the owner opens a link sent to the address (a password
// reset or a confirmation), it cannot register a reseller company.
constexpr std::string_view kMailboxProofSchema = R"sql(
ALTER TABLE auth_users ADD COLUMN mailbox_unproven INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr std::array<Migration, 9> kPlatformMigrations{{
    {1, "auth users, sessions and refresh tokens", kAuthSchema},
    {2, "mail outbox", kMailSchema},
    {3, "reseller members and notifications", kResellerSchema},
    {4, "product accounts: demos and licences", schema::kProductSchema},
    {5, "partner decisions and password resets", schema::kPartnerSchema},
    {6, "sales, receipts and invoices", schema::kSalesSchema},
    {7, "revisions of each reseller's sales", schema::kSalesRevisionSchema},
    {8, "the issue day of each invoice", schema::kInvoiceDateSchema},
    {9, "accounts whose owner has not proven the mailbox", kMailboxProofSchema},
}};

}  // namespace

std::span<const Migration> platform_migrations() { return kPlatformMigrations; }

void apply_migrations(Database& database, std::span<const Migration> migrations) {
  std::set<std::int64_t> applied;
  database.transaction([&](Connection& c) {
    c.execute(kCreateMigrationTable);
    for (const auto& row : c.query(kAppliedVersions)) applied.insert(row.integer("version"));
  });
  std::set<std::int64_t> known;
  for (const auto& migration : migrations) known.insert(migration.version);
  for (const auto version : applied) {
    if (!known.contains(version)) {
      throw DatabaseError(DatabaseError::Kind::other,
                          "the database has schema version " + std::to_string(version) +
                              ", which this program does not know; use a newer calvora-backend");
    }
  }
  for (const auto& migration : migrations) {
    if (applied.contains(migration.version)) continue;
    database.transaction([&](Connection& c) {
      c.execute_script(migration.sql);
      c.execute(kRecordVersion, {std::int64_t{migration.version}, std::string(migration.name), now_text()});
    });
  }
}

}  // namespace calvora::db
