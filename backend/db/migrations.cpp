/*
 * Collects the modules' schema versions and brings a database up to them. apply_migrations first
 * reads which versions are recorded, refuses to go on if one is unknown to the program, and then
 * runs each missing script in a transaction of its own that also records it. A start that fails
 * midway keeps the versions already committed, and the next start goes on from there.
 */
#include "backend/db/migrations.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "backend/db/timestamps.h"

namespace calvora::db {

namespace {

constexpr Query kCreateMigrationTable{"create_migration_table",
                                      "CREATE TABLE IF NOT EXISTS cv_schema_migrations ("
                                      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)"};
// Serialises the creation of the table itself (its key is any constant of ours).
constexpr std::string_view kLockMigrationCreation = "SELECT pg_advisory_xact_lock(7407001)";
// This mode conflicts with itself, so a second process waits until the first one's transaction
// ends.
constexpr std::string_view kLockMigrationTable = "LOCK TABLE cv_schema_migrations IN EXCLUSIVE MODE";
constexpr Query kAppliedVersions{"applied_versions", "SELECT version FROM cv_schema_migrations ORDER BY version"};
constexpr Query kRecordVersion{"record_version",
                               "INSERT INTO cv_schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)"};

}  // namespace

// The registry copies the Migration but not its texts, which are views and must outlive it. Adding
// may also move the stored list, so a span taken from migrations() earlier is no longer valid.
void SchemaRegistry::add(std::span<const Migration> migrations) {
  for (const auto& migration : migrations) {
    const auto taken = std::find_if(migrations_.begin(), migrations_.end(),
                                    [&](const Migration& known) { return known.version == migration.version; });
    // Also catches a repeat within the same span, since each entry is inserted before the next is
    // checked.
    if (taken != migrations_.end()) {
      throw std::logic_error("schema version " + std::to_string(migration.version) + " is declared twice (" +
                             std::string(taken->name) + "; " + std::string(migration.name) + ")");
    }
    // Inserting before the first higher version keeps the list sorted: with 1 and 4 known, 3 goes
    // between them; with none higher, it goes last.
    const auto later = std::find_if(migrations_.begin(), migrations_.end(),
                                    [&](const Migration& known) { return known.version > migration.version; });
    migrations_.insert(later, migration);
  }
}

void apply_migrations(Database& database, std::span<const Migration> migrations) {
  std::set<std::int64_t> applied;
  database.transaction([&](Connection& c) {
    if (database.dialect() == Dialect::postgres) c.execute_script(kLockMigrationCreation);
    c.execute(kCreateMigrationTable);
    for (const auto& row : c.query(kAppliedVersions)) applied.insert(row.integer("version"));
  });
  std::set<std::int64_t> known;
  for (const auto& migration : migrations) known.insert(migration.version);
  // Runs before any script, so a database with versions 1 to 5 is refused by a program that knows
  // 1 to 4 before its schema is changed.
  for (const auto version : applied) {
    if (!known.contains(version)) {
      throw DatabaseError(DatabaseError::Kind::other,
                          "the database has schema version " + std::to_string(version) +
                              ", which this program does not know; use a newer calvora-backend");
    }
  }
  for (const auto& migration : migrations) {
    // Only a shortcut from the first read; the check under the lock below decides.
    if (applied.contains(migration.version)) continue;
    database.transaction([&](Connection& c) {
      // Two processes may start at once on one PostgreSQL database: the lock,
      // taken before the transaction reads anything, lets one apply the version
      // and the other see it applied. (SQLite's BEGIN IMMEDIATE already holds
      // the one write lock.)
      if (database.dialect() == Dialect::postgres) c.execute_script(kLockMigrationTable);
      for (const auto& row : c.query(kAppliedVersions)) {
        // Leaves the lambda, not apply_migrations: this transaction ends without changes and the
        // loop moves on.
        if (row.integer("version") == migration.version) return;
      }
      const bool own_text = database.dialect() == Dialect::postgres && !migration.postgres.empty();
      c.execute_script(own_text ? migration.postgres : migration.sql);
      // Recorded in the script's own transaction, so a script that throws leaves no record and is
      // tried again at the next start.
      c.execute(kRecordVersion, {std::int64_t{migration.version}, std::string(migration.name), now_text()});
    });
  }
}

}  // namespace calvora::db
