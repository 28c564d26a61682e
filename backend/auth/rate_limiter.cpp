/*
 * Counts attempts per key as rows in a shared table. Both allow methods lead to count, which first
 * sweeps old events if that is due, then counts those in the window and records the new one if
 * there is room. The only state held per process is the time of the last sweep.
 */
#include "backend/auth/rate_limiter.h"

#include "backend/auth/auth_queries.h"
#include "backend/db/timestamps.h"

namespace calvora::auth {

namespace {
// How often each limit deletes the events that left its window.
constexpr std::chrono::milliseconds kSweepInterval{60'000};
}  // namespace

RateLimiter::RateLimiter(db::Database& database, std::string name, std::size_t max_events,
                         std::chrono::seconds window)
    : database_(database), name_(std::move(name)), max_events_(max_events), window_(window) {}

bool RateLimiter::allow(std::string_view key, Clock::time_point now) {
  if (max_events_ == 0) return true;
  bool allowed = false;
  // One transaction, so that concurrent attempts on any process count one after another.
  database_.transaction([&](db::Connection& c) { allowed = count(c, key, db::unix_ms(now)); });
  return allowed;
}

bool RateLimiter::allow(db::Connection& c, std::string_view key, Clock::time_point now) {
  if (max_events_ == 0) return true;
  return count(c, key, db::unix_ms(now));
}

// Counting and inserting must share one transaction, or two attempts could both take the last
// place.
bool RateLimiter::count(db::Connection& c, std::string_view key, std::int64_t now_ms) {
  const auto window_start = now_ms - std::chrono::duration_cast<std::chrono::milliseconds>(window_).count();
  const std::string stored_key(key);
  if (sweep_due(now_ms)) c.execute(queries::kSweepRateEvents, {name_, window_start});
  const auto counted = c.query_one(queries::kCountRateEvents, {name_, stored_key, window_start});
  // Compared before the insert: with a maximum of 3, attempts that find 0, 1 or 2 events pass, and
  // one that finds 3 is refused without leaving a row.
  if (counted && counted->integer("n") >= static_cast<std::int64_t>(max_events_)) return false;
  c.execute(queries::kInsertRateEvent, {name_, stored_key, now_ms});
  return true;
}

bool RateLimiter::sweep_due(std::int64_t now_ms) {
  // The time starts at 0, so the first attempt after a start sweeps.
  auto last = last_sweep_ms_.load(std::memory_order_relaxed);
  if (now_ms - last < kSweepInterval.count()) return false;
  // One caller sweeps; the others go on.
  return last_sweep_ms_.compare_exchange_strong(last, now_ms, std::memory_order_relaxed);
}

}  // namespace calvora::auth
