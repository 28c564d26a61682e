/*
 * Checks a cache of page bodies that are looked up by scope, page number and revision, under a
 * byte budget given to the constructor. The tests store bodies of known size, then compare what
 * find returns and what bytes() counts, so an entry that is dropped but still counted would show.
 */
#include "backend/sales/sales_page_cache.h"

#include <gtest/gtest.h>

namespace calvora::sales {
namespace {

std::shared_ptr<const std::string> text(std::size_t size, char fill = 'x') {
  return std::make_shared<const std::string>(size, fill);
}

TEST(SalesPageCache, AServedPageIsTheOneOfTheSameRevision) {
  SalesPageCache cache(1000);
  const auto body = text(10);
  cache.store("r1", 0, 3, body);
  // Compares the shared pointers, so a hit must be the very object stored, not an equal copy.
  EXPECT_EQ(cache.find("r1", 0, 3), body);
  EXPECT_EQ(cache.find("r1", 1, 3), nullptr);  // another page
  EXPECT_EQ(cache.find("r2", 0, 3), nullptr);  // another scope
  EXPECT_EQ(cache.find("r1", 0, 4), nullptr);  // the scope changed since: retired
  // The lookup at revision 4 dropped the entry, so even its own revision misses now and its 10
  // bytes are no longer counted.
  EXPECT_EQ(cache.find("r1", 0, 3), nullptr);
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(SalesPageCache, APageReadAtAnOlderRevisionNeverReplacesANewerOne) {
  SalesPageCache cache(1000);
  const auto newer = text(10, 'n');
  cache.store("r1", 0, 5, newer);
  cache.store("r1", 0, 4, text(10, 'o'));
  EXPECT_EQ(cache.find("r1", 0, 5), newer);
  const auto newest = text(12, 'z');
  cache.store("r1", 0, 6, newest);
  EXPECT_EQ(cache.find("r1", 0, 6), newest);
  // The 12-byte body took the place of the 10-byte one; a sum of 22 would mean the replaced body
  // was still counted.
  EXPECT_EQ(cache.bytes(), 12u);
}

TEST(SalesPageCache, StaysWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  SalesPageCache cache(100);
  cache.store("a", 0, 1, text(40));
  cache.store("b", 0, 1, text(40));
  ASSERT_NE(cache.find("a", 0, 1), nullptr);  // "b" is now the least recently used
  // Three bodies of 40 make 120, over the budget of 100, so one has to go, which leaves 80.
  cache.store("c", 0, 1, text(40));
  EXPECT_NE(cache.find("a", 0, 1), nullptr);
  EXPECT_EQ(cache.find("b", 0, 1), nullptr);
  EXPECT_NE(cache.find("c", 0, 1), nullptr);
  EXPECT_LE(cache.bytes(), 100u);
  cache.store("huge", 0, 1, text(101));  // larger than the whole budget: not kept, nothing dropped
  EXPECT_EQ(cache.find("huge", 0, 1), nullptr);
  EXPECT_EQ(cache.bytes(), 80u);
}

}  // namespace
}  // namespace calvora::sales
