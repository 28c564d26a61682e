/*
 * Checks that filter_file_name drops characters outside a small ASCII set without putting anything
 * in their place, and keeps at most 120 of the rest.
 */
#include "shell/commands/file_name_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace calvora::commands {
namespace {

struct FilterCase {
  std::string label;
  std::string name;
  std::string expected;
};

// Repeats a 23-character pattern of permitted characters up to 200. The cut at 120 falls after
// five full rounds and "abcde".
const std::string k200Allowed = [] {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "abcdefghij-_.0123456789"[i % 23];
  return name;
}();

class FileNameFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileNameFilterTest, KeepsOnlyTheAllowedCharacters) {
  EXPECT_EQ(filter_file_name(GetParam().name), GetParam().expected);
}

// The limit counts kept characters: 130 leading spaces do not shorten the result. A name made only
// of dropped characters becomes empty, so callers must be ready for an empty result.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameFilterTest,
    ::testing::Values(
        FilterCase{"invoice_with_accent_space_and_slash", "Facture n\u00b0 12/2024.pdf", "Facturen122024.pdf"},
        FilterCase{"statement_unchanged", "Calvora-statement-2024-05.csv", "Calvora-statement-2024-05.csv"},
        FilterCase{"cut_to_120", k200Allowed, k200Allowed.substr(0, 120)},
        FilterCase{"only_dropped_characters", "\u00e9\u00e8 /\\:*?\"<>|", ""},
        FilterCase{"empty", "", ""},
        FilterCase{"backslashes_colons_dropped", "C:\\Users\\me\\re\u00e7u.txt", "CUsersmereu.txt"},
        FilterCase{"dropped_characters_do_not_count", std::string(130, ' ') + k200Allowed,
                   k200Allowed.substr(0, 120)},
        FilterCase{"control_and_nul_dropped", std::string("a\0b\nc\x7f.d", 8), "abc.d"},
        FilterCase{"non_latin_script_dropped", "\u0641\u0627\u062a\u0648\u0631\u0629-7.pdf", "-7.pdf"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace calvora::commands
