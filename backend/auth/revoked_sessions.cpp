/*
 * Remembers ended sessions in a map from id to time, with the database behind it. A lookup tries
 * the map under a shared lock, then the table, and stores what it finds there. Additions prune old
 * entries at most once per interval.
 */
#include "backend/auth/revoked_sessions.h"

#include <chrono>
#include <mutex>

#include "backend/auth/access_tokens.h"
#include "backend/auth/auth_queries.h"
#include "backend/db/timestamps.h"

namespace calvora::auth {

namespace {

// A revoked session's newest token expires at most one token lifetime after
// the revocation; a little slack covers clock steps between the two.
constexpr std::int64_t kRememberSeconds = kAccessTokenLifetimeSeconds + 300;
constexpr std::int64_t kPruneIntervalSeconds = 60;

}  // namespace

// Entries get the loading time, not their revocation time, so they may stay longer than needed but
// never too short.
void RevokedSessions::load(std::int64_t now) {
  const auto since = db::time_text(std::chrono::system_clock::time_point(std::chrono::seconds(now - kRememberSeconds)));
  const auto rows = database_.query(queries::kRecentlyRevokedSessions, {since});
  std::unique_lock lock(mutex_);
  for (const auto& row : rows) revoked_at_[row.text("id")] = now;
  last_prune_ = now;
}

void RevokedSessions::add(const std::vector<std::string>& session_ids, std::int64_t now) {
  std::unique_lock lock(mutex_);
  for (const auto& id : session_ids) revoked_at_[id] = now;
  // prune takes no lock itself; the exclusive one held here covers it.
  if (now - last_prune_ >= kPruneIntervalSeconds) prune(now);
}

bool RevokedSessions::known(const std::string& session_id) const {
  std::shared_lock lock(mutex_);
  return revoked_at_.contains(session_id);
}

// No lock is held during the database read, and known has released its shared lock before add
// takes the exclusive one; holding it across add would deadlock.
bool RevokedSessions::contains(const std::string& session_id) {
  if (known(session_id)) return true;
  // Another process may have ended it.
  if (!database_.read_one(queries::kSessionRevoked, {session_id})) return false;
  add({session_id}, db::now_unix_seconds());
  return true;
}

std::size_t RevokedSessions::size() const {
  std::shared_lock lock(mutex_);
  return revoked_at_.size();
}

void RevokedSessions::prune(std::int64_t now) {
  std::erase_if(revoked_at_, [now](const auto& entry) { return now - entry.second > kRememberSeconds; });
  last_prune_ = now;
}

}  // namespace calvora::auth
