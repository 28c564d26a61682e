// Sessions that ended (signed out, or closed after a refresh token was
// reused) while their access tokens may still be unexpired. The table is the
// truth, shared by every server process: a session not known here as ended is
// looked up, and one found ended is remembered, so that its further calls
// need no read. Loaded at start; entries older than a token's lifetime go.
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
  explicit RevokedSessions(db::Database& database) : database_(database) {}

  // The sessions revoked within the last token lifetime.
  void load(std::int64_t now);
  void add(const std::vector<std::string>& session_ids, std::int64_t now);
  bool contains(const std::string& session_id);
  // Among the sessions this process knows to have ended (no read).
  bool known(const std::string& session_id) const;
  std::size_t size() const;

 private:
  void prune(std::int64_t now);  // caller holds the lock exclusively

  db::Database& database_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::int64_t> revoked_at_;  // session id → unix seconds
  std::int64_t last_prune_ = 0;
};

}  // namespace calvora::auth
