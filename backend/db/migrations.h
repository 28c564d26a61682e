// Versioned schema changes, applied in order at start, each in its own
// transaction; the applied versions are recorded in cv_schema_migrations.
// The tables themselves are declared by the modules that own them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "backend/db/database.h"

namespace calvora::db {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;  // may hold several statements
  // The PostgreSQL script where it differs (triggers, generated keys); empty
  // where sql serves both.
  std::string_view postgres = {};
};

// The versions of every module, each declared by the module that owns its
// tables and added at start-up; kept in version order.
class SchemaRegistry {
 public:
  // Throws std::logic_error for a version another module already declared.
  void add(std::span<const Migration> migrations);
  std::span<const Migration> migrations() const { return migrations_; }

 private:
  std::vector<Migration> migrations_;
};

// Applies the versions not yet recorded. Throws if the database is newer
// than this program (a version it does not know is recorded).
void apply_migrations(Database& database, std::span<const Migration> migrations);

}  // namespace calvora::db
