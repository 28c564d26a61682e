// Opens the SQLite database of a data folder (WAL, foreign keys on).
#pragma once

#include <filesystem>
#include <memory>

#include "backend/db/database.h"

namespace calvora::db {

// One connection, serialised by a mutex: SQLite writes one transaction at a
// time anyway, and the statements here are short.
std::unique_ptr<Database> open_sqlite(const std::filesystem::path& file);

}  // namespace calvora::db
