/*
 * Checks a limiter that allows a number of attempts per key within a sliding time window and keeps
 * its events in the database. The tests pass explicit instants to allow(), so minutes and hours go
 * by without waiting. Since the events are stored under the limiter's name, objects with the same
 * name share one count.
 */
#include "backend/auth/rate_limiter.h"

#include <gtest/gtest.h>

#include "tests/backend/scratch_database.h"

namespace calvora::auth {
namespace {

using namespace std::chrono_literals;

// Each test restarts from this instant with the same keys, so it relies on a database without
// events from another test.
const auto t0 = RateLimiter::Clock::time_point{} + 1000s;

TEST(RateLimiter, AllowsUpToTheLimitWithinTheWindow) {
  testing_support::ScratchDatabase database("rate-limiter");
  RateLimiter limiter(*database, "test", 3, 60s);
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("a", t0 + 1s));
  EXPECT_TRUE(limiter.allow("a", t0 + 2s));
  EXPECT_FALSE(limiter.allow("a", t0 + 3s));
  EXPECT_TRUE(limiter.allow("b", t0 + 3s)) << "keys are independent";
}

// Only allowed attempts take up room. If the ten refusals from t0 + 31 s on were stored, the
// attempt at t0 + 60 s would be refused too.
TEST(RateLimiter, TheWindowSlidesAndRefusalsAreNotCounted) {
  testing_support::ScratchDatabase database("rate-limiter");
  RateLimiter limiter(*database, "test", 2, 60s);
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("a", t0 + 30s));
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(limiter.allow("a", t0 + 31s + std::chrono::seconds(i)));
  // An event exactly 60 s old no longer counts. The window now holds t0 + 30 s and this attempt,
  // so the next place opens at t0 + 90 s.
  EXPECT_TRUE(limiter.allow("a", t0 + 60s)) << "the first attempt left the window";
  EXPECT_FALSE(limiter.allow("a", t0 + 61s));
  EXPECT_TRUE(limiter.allow("a", t0 + 90s));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
  testing_support::ScratchDatabase database("rate-limiter");
  RateLimiter limiter(*database, "test", 0, 60s);
  // The time is left to its default here, as nothing depends on it when the limit is 0.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(limiter.allow("a"));
}

// Two limiters of one name on one database stand for two server processes.
TEST(RateLimiter, LimitersOfOneNameShareTheCountAndOtherNamesDoNot) {
  testing_support::ScratchDatabase database("rate-limiter");
  RateLimiter here(*database, "sign_in", 2, 60s);
  RateLimiter there(*database, "sign_in", 2, 60s);
  RateLimiter other_limit(*database, "quotes", 2, 60s);
  EXPECT_TRUE(here.allow("a", t0));
  EXPECT_TRUE(there.allow("a", t0 + 1s));
  // Each object has allowed just one attempt, so this refusal can only come from the shared count
  // of two.
  EXPECT_FALSE(here.allow("a", t0 + 2s));
  EXPECT_FALSE(there.allow("a", t0 + 2s));
  EXPECT_TRUE(other_limit.allow("a", t0 + 2s));
}

TEST(RateLimiter, TheSweepKeepsTheEventsStillInTheWindow) {
  testing_support::ScratchDatabase database("rate-limiter");
  RateLimiter limiter(*database, "test", 2, 3600s);
  EXPECT_TRUE(limiter.allow("old", t0));
  EXPECT_TRUE(limiter.allow("new", t0 + 3000s));
  // More than the sweep interval later: the sweep runs, "old" has left the window, "new" has not.
  EXPECT_TRUE(limiter.allow("new", t0 + 3700s));
  // Refusal shows that the event at t0 + 3000 s survived the sweep: with the one at t0 + 3700 s it
  // fills the limit of 2.
  EXPECT_FALSE(limiter.allow("new", t0 + 3701s));
  // The table is read directly because allow() alone can't tell a deleted event from one that is
  // merely too old to count.
  const auto stored = (*database).query_one({"count", "SELECT COUNT(*) AS n FROM auth_rate_events WHERE limit_key = 'old'"});
  EXPECT_EQ(stored->integer("n"), 0);
}

}  // namespace
}  // namespace calvora::auth
