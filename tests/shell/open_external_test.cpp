/*
 * These tests cover the path of a link from a JSON command body to the browser launcher.
 * allowed_link_prefix derives the permitted start of a link from the backend address, check_link
 * decides on a single link, and open_external reads "url" from the body, applies the check and
 * calls the launcher. The fake launcher records what it was asked to open, so a refusal is
 * confirmed both by the error and by an empty record.
 */
#include "shell/commands/open_external.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/shell/fakes.h"

namespace calvora::commands {
namespace {

using testing::FakeBrowserLauncher;

const std::string kBackend = "https://abcdefghijklmnop.supabase.co";
// These constants are initialised in the order they are written, and each one is built from the
// one before, so the order must stay.
const std::string kPrefix = allowed_link_prefix(kBackend);
const std::string kGoodLink =
    kPrefix + "Calvora-Setup-1.0.11.exe?token=eyJhbGciOiJIUzI1NiJ9.eyJ1cmwiOiJjYWx2b3JhIn0.Sig_-";

// Pins the derived prefix to a literal. The link cases build on kPrefix itself and would move
// along with a change in the function.
TEST(AllowedLinkPrefixTest, IsTheSignedUpdateFolderOfTheBackend) {
  EXPECT_EQ(kPrefix, "https://abcdefghijklmnop.supabase.co/storage/v1/object/sign/calvora/update%20new%20calvora/");
}

// Replaces the first occurrence of `from` in the good link.
std::string good_link_with(std::string_view from, std::string_view to) {
  std::string link = kGoodLink;
  // If the text is not in the link, find returns npos and replace throws std::out_of_range, so a
  // case cannot silently test the unchanged link.
  link.replace(link.find(from), from.size(), to);
  return link;
}

// Pads the token with "a" up to the exact byte count. The size must be at least that of the
// starting text, since resize would otherwise cut into it.
std::string link_of_size(std::size_t size) {
  std::string link = kPrefix + "f.exe?token=";
  link.resize(size, 'a');
  return link;
}

struct LinkCase {
  std::string label;
  std::string url;
  bool allowed;
};

class CheckLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(CheckLinkTest, Decides) { EXPECT_EQ(check_link(GetParam().url, kPrefix), GetParam().allowed); }

// The prefix must match byte for byte at the very start, including its final slash. Encoded dots,
// slashes and backslashes are refused in either case of hex digit, and two dots in a row are
// refused even inside a name or the query. Valid non-ASCII letters pass, but Unicode spaces,
// control characters and malformed UTF-8 do not; \xc0\xaf is an overlong form of "/" and
// \xed\xa0\x80 encodes a surrogate. The size limit is inclusive.
INSTANTIATE_TEST_SUITE_P(
    Links, CheckLinkTest,
    ::testing::Values(
        LinkCase{"signed_link", kGoodLink, true},
        LinkCase{"prefix_alone", kPrefix, true},
        LinkCase{"non_ascii_letter_in_name", kPrefix + "Calvora-\u00e9t\u00e9.exe?token=a", true},
        LinkCase{"single_dots", kPrefix + "a.b.c.exe?token=a.b", true},
        LinkCase{"http_instead_of_https", good_link_with("https://", "http://"), false},
        LinkCase{"upper_case_letter_in_host", good_link_with("abcdef", "Abcdef"), false},
        LinkCase{"upper_case_letter_in_path", good_link_with("/storage/", "/Storage/"), false},
        LinkCase{"other_bucket", good_link_with("/calvora/update", "/calvorb/update"), false},
        LinkCase{"prefix_cut_short", kPrefix.substr(0, kPrefix.size() - 1), false},
        LinkCase{"other_host_with_prefix_in_query", "https://evil.example/?" + kPrefix, false},
        LinkCase{"encoded_dot_lower", good_link_with("Setup", "Setup%2e"), false},
        LinkCase{"encoded_dot_upper", good_link_with("Setup", "Setup%2E"), false},
        LinkCase{"encoded_slash_lower", good_link_with("Setup", "%2fSetup"), false},
        LinkCase{"encoded_slash_upper", good_link_with("token=", "token=%2F"), false},
        LinkCase{"encoded_backslash_lower", good_link_with("Setup", "%5cSetup"), false},
        LinkCase{"encoded_backslash_upper", kGoodLink + "%5C", false},
        LinkCase{"two_dots_in_name", good_link_with("Calvora-Setup", "..Calvora-Setup"), false},
        LinkCase{"two_dots_as_segment", good_link_with("Calvora-Setup", "../Calvora-Setup"), false},
        LinkCase{"two_dots_in_query", kGoodLink + "..", false},
        LinkCase{"backslash", good_link_with("Calvora-Setup", "\\Calvora-Setup"), false},
        LinkCase{"space", good_link_with("Setup", "Set up"), false},
        LinkCase{"tab", kGoodLink + "\t", false},
        LinkCase{"line_feed", kGoodLink + "\n", false},
        LinkCase{"no_break_space", good_link_with("Setup", "Set\u00a0up"), false},
        LinkCase{"line_separator", good_link_with("Setup", "Set\u2028up"), false},
        LinkCase{"ideographic_space", kGoodLink + "\u3000", false},
        LinkCase{"narrow_no_break_space", kGoodLink + "\u202f", false},
        LinkCase{"nul", kGoodLink + std::string(1, '\0'), false},
        LinkCase{"control_u0001", good_link_with("Setup", "Set\x01up"), false},
        LinkCase{"delete_u007f", kGoodLink + "\x7f", false},
        LinkCase{"c1_control_u0090", kGoodLink + "\u0090", false},
        LinkCase{"c1_control_u009f", kGoodLink + "\u009f", false},
        LinkCase{"double_quote", good_link_with("Setup", "Set\"up"), false},
        LinkCase{"invalid_utf8_lone_byte", kGoodLink + "\xff", false},
        LinkCase{"invalid_utf8_overlong_slash", kGoodLink + "\xc0\xaf", false},
        LinkCase{"invalid_utf8_truncated", kGoodLink + "\xe2\x80", false},
        LinkCase{"invalid_utf8_surrogate", kGoodLink + "\xed\xa0\x80", false},
        LinkCase{"exactly_4096_bytes", link_of_size(kMaxLinkSize), true},
        LinkCase{"4097_bytes", link_of_size(kMaxLinkSize + 1), false}),
    [](const auto& info) { return info.param.label; });

// Fills in the body alone, since the arguments of open_external travel there as JSON text.
bridge::CommandCall call_with(std::string_view json) {
  bridge::CommandCall call;
  call.body.assign(json.begin(), json.end());
  return call;
}

TEST(OpenExternalTest, OpensTheGoodLinkOnceUnchanged) {
  FakeBrowserLauncher launcher;
  const auto result = open_external(call_with(nlohmann::json{{"url", kGoodLink}}.dump()), launcher, kPrefix);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().is_null());
  // Comparing the whole vector checks two things at once: one launch took place, and the link
  // arrived unaltered.
  EXPECT_EQ(launcher.opened, std::vector<std::string>{kGoodLink});
}

TEST(OpenExternalTest, RefusedLinkOpensNothing) {
  FakeBrowserLauncher launcher;
  const auto result =
      open_external(call_with(nlohmann::json{{"url", good_link_with("https", "http")}}.dump()), launcher, kPrefix);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Link not allowed");
  EXPECT_TRUE(launcher.opened.empty());
}

// The link itself is good, so the error can come only from the launcher, and its text must arrive
// unchanged.
TEST(OpenExternalTest, PassesTheLauncherFailureOn) {
  FakeBrowserLauncher launcher("Operation not supported");
  const auto result = open_external(call_with(nlohmann::json{{"url", kGoodLink}}.dump()), launcher, kPrefix);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Operation not supported");
}

TEST(OpenExternalTest, RefusesAnOversizedBodyUnparsed) {
  FakeBrowserLauncher launcher;
  // The padding sits between the url value and the closing brace, where JSON permits spaces. The
  // body therefore stays well formed with a good link, and its size is the one reason to refuse
  // it.
  const std::string padding(100 * 1024, ' ');
  const auto result = open_external(call_with(R"({"url":")" + kGoodLink + R"(")" + padding + "}"), launcher, kPrefix);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "open_external arguments are too large");
  EXPECT_TRUE(launcher.opened.empty());
}

class OpenExternalBadArgumentsTest : public ::testing::TestWithParam<std::string> {};

// The error must name "url" in quotes whatever is wrong with the body, which tells these refusals
// apart from "Link not allowed".
TEST_P(OpenExternalBadArgumentsTest, RefusedBeforeTheLauncher) {
  FakeBrowserLauncher launcher;
  const auto result = open_external(call_with(GetParam()), launcher, kPrefix);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("\"url\""), std::string::npos) << result.error();
  EXPECT_TRUE(launcher.opened.empty());
}

// The good link appears inside an array and as a bare JSON string, so neither may be unwrapped
// into an argument. The last two rows are cut-off JSON and an empty body, which must give an error
// of the same kind and not an escaping parse exception.
INSTANTIATE_TEST_SUITE_P(Arguments, OpenExternalBadArgumentsTest,
                         ::testing::Values(R"({})", R"({"url":5})", R"({"url":null})",
                                           R"({"url":[")" + kGoodLink + R"("]})", R"(")" + kGoodLink + R"(")",
                                           R"({"url":)", ""));

}  // namespace
}  // namespace calvora::commands
