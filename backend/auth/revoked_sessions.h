// Sessions that ended (signed out, or closed after a refresh token was
// reused) while their access tokens may still be unexpired: kept in memory so
// that every function call and realtime join can refuse them without a
// database read. Loaded at start; entries older than a token's lifetime go.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/db/database.h"

namespace calvora::auth {

class RevokedSessions {
 public:
  // The sessions revoked within the last token lifetime.
  void load(db::Database& database, std::int64_t now);
  void add(const std::vector<std::string>& session_ids, std::int64_t now);
  bool contains(const std::string& session_id) const;
  std::size_t size() const;

 private:
  void prune(std::int64_t now);  // caller holds the lock exclusively

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::int64_t> revoked_at_;  // session id → unix seconds
  std::int64_t last_prune_ = 0;
};

}  // namespace calvora::auth
