// Versioned schema changes, applied in order at start, each in its own
// transaction; the applied versions are recorded in cv_schema_migrations.
#pragma once

#include <span>
#include <string_view>

#include "backend/db/database.h"

namespace calvora::db {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;  // may hold several statements
};

// The platform's own tables (auth, mail). Later modules append theirs with higher versions.
std::span<const Migration> platform_migrations();

// Applies the versions not yet recorded. Throws if the database is newer
// than this program (a version it does not know is recorded).
void apply_migrations(Database& database, std::span<const Migration> migrations);

}  // namespace calvora::db
