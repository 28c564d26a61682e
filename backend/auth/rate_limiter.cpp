#include "backend/auth/rate_limiter.h"

namespace calvora::auth {

namespace {
constexpr std::size_t kMaxTrackedKeys = 100'000;  // past this, idle keys are swept
}

RateLimiter::RateLimiter(std::size_t max_events, std::chrono::seconds window)
    : max_events_(max_events), window_(window) {}

bool RateLimiter::allow(std::string_view key, Clock::time_point now) {
  if (max_events_ == 0) return true;
  std::lock_guard lock(mutex_);
  if (events_.size() >= kMaxTrackedKeys) forget_idle(now);
  auto& times = events_[std::string(key)];
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
  if (times.size() >= max_events_) return false;
  times.push_back(now);
  return true;
}

void RateLimiter::forget_idle(Clock::time_point now) {
  for (auto it = events_.begin(); it != events_.end();) {
    if (it->second.empty() || now - it->second.back() >= window_) {
      it = events_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace calvora::auth
