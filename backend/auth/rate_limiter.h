// A sliding-window limit per key (an e-mail address, a client address),
// counted in the database so that every server process on it shares the
// count: an attempt refused through one process is refused through all.
// Thread-safe; events older than the window are swept now and then.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/db/database.h"

namespace calvora::auth {

class RateLimiter {
 public:
  using Clock = std::chrono::system_clock;

  // name tells this limit's events from other limits' in the shared table;
  // max_events == 0 disables the limit (and nothing is stored).
  RateLimiter(db::Database& database, std::string name, std::size_t max_events, std::chrono::seconds window);

  // Records an attempt and says whether it is within the limit. Refused
  // attempts are not recorded, so a blocked caller is free again once the
  // window has passed.
  bool allow(std::string_view key, Clock::time_point now = Clock::now());
  // The same within the caller's transaction: the attempt counts once that
  // transaction commits (an attempt that fails later on is not counted).
  bool allow(db::Connection& c, std::string_view key, Clock::time_point now = Clock::now());

 private:
  bool count(db::Connection& c, std::string_view key, std::int64_t now_ms);
  bool sweep_due(std::int64_t now_ms);

  db::Database& database_;
  std::string name_;
  std::size_t max_events_;
  std::chrono::seconds window_;
  std::atomic<std::int64_t> last_sweep_ms_{0};
};

}  // namespace calvora::auth
