// A fresh SQLite file with every module's schema, in a folder of its own that
// goes with the object: for unit tests of code that stores what it counts.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/sqlite_database.h"

namespace calvora::testing_support {

class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& label)
      : folder_(std::filesystem::temp_directory_path() /
                (label + "-" + std::to_string(::getpid()) + "-" + std::to_string(next_++))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    database_ = db::open_sqlite(folder_ / "db.sqlite3");
    db::apply_migrations(*database_, app::service_schema().migrations());
  }
  ~ScratchDatabase() {
    database_.reset();
    std::filesystem::remove_all(folder_);
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  db::Database& operator*() { return *database_; }

 private:
  static inline std::atomic<int> next_{0};
  std::filesystem::path folder_;
  std::unique_ptr<db::Database> database_;
};

}  // namespace calvora::testing_support
