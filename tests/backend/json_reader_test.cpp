#include "backend/http/json_reader.h"

#include <string>

#include <gtest/gtest.h>

namespace calvora::http {
namespace {

std::string arrays(std::size_t levels, const std::string& inner = "1") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// Brackets inside strings, escaped quotes and backslashes: only real nesting counts.
TEST(JsonNesting, CountsOnlyTheBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"{}", 1, true},
      {"[[]]", 1, false},
      {R"({"a":{"b":[1,{"c":2}]}})", 4, true},
      {R"({"a":{"b":[1,{"c":2}]}})", 3, false},
      {R"(["[[[[[[", "{{{{"])", 1, true},
      {R"(["a\"[[[["])", 1, true},
      {R"(["a\\", [[1]]])", 2, false},  // the backslash is escaped: the string ends before the arrays
      {R"(["a\\", [[1]]])", 3, true},
      {R"({"k\u0022[[": 1})", 1, true},
      {"[[1],[2],[3]]", 2, true},  // siblings do not add up
      {R"(["unterminated [[[[)", 1, true},  // not JSON: left to the parser
  };
  for (const auto& c : cases) EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.text;
}

TEST(ReadJson, RefusesTextNestedPastTheLimitAndReadsTheRest) {
  EXPECT_FALSE(read_json(arrays(kMaxJsonDepth)).is_discarded());
  EXPECT_TRUE(read_json(arrays(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(read_json(arrays(100'000)).is_discarded());
  EXPECT_TRUE(read_ordered_json(arrays(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(read_json("{\"a\":").is_discarded());
  EXPECT_EQ(read_json(R"({"a":"[[["})")["a"], "[[[");
  EXPECT_EQ(read_ordered_json(R"({"b":1,"a":2})").begin().key(), "b");
}

}  // namespace
}  // namespace calvora::http
