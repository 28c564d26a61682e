/*
 * Checks the text handling behind request targets: decoding percent escapes, splitting a query
 * string into named values and encoding a path. Malformed escapes are the main concern, as
 * decoding refuses them while the query parser skips the pair and goes on.
 */
#include "backend/http/url.h"

#include <gtest/gtest.h>

namespace calvora::http {
namespace {

// One bad escape refuses the whole input, so "ok%" gives nothing, not "ok". A plus becomes a space
// only when the flag asks for it.
TEST(PercentDecode, DecodesAndRejectsMalformedEscapes) {
  struct Case {
    const char* input;
    bool plus_as_space;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a%20b", false, "a b"},     {"a+b", false, "a+b"},       {"a+b", true, "a b"},
      {"%C3%BC", false, "\xC3\xBC"}, {"%2f", false, "/"},       {"%", false, std::nullopt},
      {"%2", false, std::nullopt},  {"%zz", false, std::nullopt}, {"ok%", true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.input, c.plus_as_space), c.expected) << c.input;
}

TEST(ParseQuery, LastValueWinsAndBadPairsAreSkipped) {
  // scope occurs twice and the later value stays. x is dropped for its bad escape without stopping
  // the pairs after it, and flag, having no equals sign, gets an empty value.
  const auto q = parse_query("grant_type=password&scope=local&x=%zz&scope=global&flag&a=b%20c");
  EXPECT_EQ(q.at("grant_type"), "password");
  EXPECT_EQ(q.at("scope"), "global");
  EXPECT_EQ(q.at("flag"), "");
  EXPECT_EQ(q.at("a"), "b c");
  EXPECT_EQ(q.count("x"), 0u);
}

TEST(PercentEncodePath, KeepsSeparatorsAndUnreserved) {
  EXPECT_EQ(percent_encode_path("update new calvora/a.exe"), "update%20new%20calvora/a.exe");
  // Encoding works byte by byte, so the two UTF-8 bytes of one letter become two escapes.
  EXPECT_EQ(percent_encode_path("\xC3\xBC#?"), "%C3%BC%23%3F");
}

}  // namespace
}  // namespace calvora::http
