// Opens a PostgreSQL database through libpq ("postgresql://user@host/name",
// any form libpq accepts). A pool of connections opened as needed; each
// transaction runs SERIALIZABLE on one of them, and runs again when the server
// rolls it back for a conflict with a concurrent one, so that transactions
// keep SQLite's guarantee of behaving as if run one after another. Statements
// alone are serializable too; independent reads are read-only snapshots.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "backend/db/database.h"

namespace calvora::db {

// Connects once to check the address; throws DatabaseError (unavailable) with
// libpq's reason, which names no password.
std::unique_ptr<Database> open_postgres(const std::string& url, std::size_t pool_size);

}  // namespace calvora::db
