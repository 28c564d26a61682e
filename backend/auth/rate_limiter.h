// A sliding-window limit per key (an e-mail address, a client address).
// Thread-safe; the number of keys it remembers is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace calvora::auth {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // max_events == 0 disables the limit.
  RateLimiter(std::size_t max_events, std::chrono::seconds window);

  // Records an attempt and says whether it is within the limit. Refused
  // attempts are not recorded, so a blocked caller is free again once the
  // window has passed.
  bool allow(std::string_view key, Clock::time_point now = Clock::now());

 private:
  void forget_idle(Clock::time_point now);

  std::size_t max_events_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> events_;
};

}  // namespace calvora::auth
