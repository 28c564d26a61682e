/*
 * Checks that random filling reaches the whole buffer, by comparing two fills and looking at the
 * tail and the spread of values, and that same_secret notices a difference at any tested position
 * or in length.
 */
#include "shell/platform/secure_random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "shell/platform/secure_compare.h"

namespace calvora::platform {
namespace {

TEST(SecureRandomTest, BCryptFillsEveryByteOfBuffersOfAnySize) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32}, std::size_t{1} << 20}) {
    std::vector<unsigned char> first(size, 0), second(size, 0);
    fill_secure_random(first);
    fill_secure_random(second);
    // Short buffers only have to be accepted: two single random bytes are equal once in 256 runs.
    if (size < 32) continue;
    EXPECT_NE(first, second) << size;
    // A fill that stopped early would leave these last 16 bytes zero.
    const std::vector<unsigned char> tail(first.end() - 16, first.end());
    EXPECT_NE(tail, std::vector<unsigned char>(16, 0)) << size;
    if (size == std::size_t{1} << 20) {
      // About a million bytes give each value some 4096 hits, so a missing one means biased
      // output.
      EXPECT_EQ(std::set<unsigned char>(first.begin(), first.end()).size(), 256u);
    }
  }
}

TEST(SameSecretTest, ComparesEveryByteAndTheLength) {
  EXPECT_TRUE(same_secret("", ""));
  EXPECT_TRUE(same_secret("0123456789abcdef", "0123456789abcdef"));
  EXPECT_FALSE(same_secret("0123456789abcdef", "0123456789abcdeF"));
  EXPECT_FALSE(same_secret("x123456789abcdef", "0123456789abcdef"));
  EXPECT_FALSE(same_secret("0123456789abcdef", "0123456789abcde"));
  // The explicit length keeps the null inside the view; the difference comes after it.
  EXPECT_FALSE(same_secret(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace calvora::platform
