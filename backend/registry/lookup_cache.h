// A day's memory of lookups, keyed by the cleaned number: results and final
// refusals (not found, closed), never outages. Kept in the database, so that
// a number asked through one server process is not asked again through
// another; bounded in entries.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/registry/company_number.h"

namespace calvora::registry {

class LookupCache {
 public:
  using Clock = std::chrono::system_clock;
  using Outcome = std::variant<nlohmann::json, LookupRefusal>;

  LookupCache(db::Database& database, std::chrono::seconds lifetime, std::size_t capacity);

  // nullopt for a number not kept, expired, or whose stored entry cannot be read.
  std::optional<Outcome> find(const std::string& key, Clock::time_point now = Clock::now());
  // Temporary refusals are not kept.
  void keep(const std::string& key, const Outcome& outcome, Clock::time_point now = Clock::now());

 private:
  db::Database& database_;
  std::chrono::seconds lifetime_;
  std::size_t capacity_;
};

}  // namespace calvora::registry
