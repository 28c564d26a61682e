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
constexpr Query kAppliedVersions{"applied_versions", "SELECT version FROM cv_schema_migrations ORDER BY version"};
constexpr Query kRecordVersion{"record_version",
                               "INSERT INTO cv_schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)"};

}  // namespace

void SchemaRegistry::add(std::span<const Migration> migrations) {
  for (const auto& migration : migrations) {
    const auto taken = std::find_if(migrations_.begin(), migrations_.end(),
                                    [&](const Migration& known) { return known.version == migration.version; });
    if (taken != migrations_.end()) {
      throw std::logic_error("schema version " + std::to_string(migration.version) + " is declared twice (" +
                             std::string(taken->name) + "; " + std::string(migration.name) + ")");
    }
    const auto later = std::find_if(migrations_.begin(), migrations_.end(),
                                    [&](const Migration& known) { return known.version > migration.version; });
    migrations_.insert(later, migration);
  }
}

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
