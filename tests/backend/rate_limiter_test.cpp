#include "backend/auth/rate_limiter.h"

#include <gtest/gtest.h>

namespace calvora::auth {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, AllowsUpToTheLimitWithinTheWindow) {
  RateLimiter limiter(3, 60s);
  const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("a", t0 + 1s));
  EXPECT_TRUE(limiter.allow("a", t0 + 2s));
  EXPECT_FALSE(limiter.allow("a", t0 + 3s));
  EXPECT_TRUE(limiter.allow("b", t0 + 3s)) << "keys are independent";
}

TEST(RateLimiter, TheWindowSlidesAndRefusalsAreNotCounted) {
  RateLimiter limiter(2, 60s);
  const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("a", t0 + 30s));
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(limiter.allow("a", t0 + 31s + std::chrono::seconds(i)));
  EXPECT_TRUE(limiter.allow("a", t0 + 60s)) << "the first attempt left the window";
  EXPECT_FALSE(limiter.allow("a", t0 + 61s));
  EXPECT_TRUE(limiter.allow("a", t0 + 90s));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
  RateLimiter limiter(0, 60s);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(limiter.allow("a"));
}

}  // namespace
}  // namespace calvora::auth
