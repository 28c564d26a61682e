/*
 * Runs the real helper program through Process and checks what reaches the child (arguments,
 * folder, streams) and what comes back (exit codes, start errors). The helper answers by exit code
 * or by files in a fresh temporary folder, so a test waits for its end or polls for the text
 * before it judges a file. The last test starts nothing and checks the quoting of single
 * arguments.
 */
#include "shell/platform/windows/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/platform/windows/command_line.h"
#include "shell/platform/windows/wide_text.h"
#include "tests/windows/windows_fixtures.h"

namespace calvora::platform::windows {
namespace {

using calvora::testing::helper_program;
using calvora::testing::read_file;
using calvora::testing::WindowsTemporaryFolder;
using namespace std::chrono_literals;

// An upper bound, not a delay: the wait returns as soon as the helper ends. The "ready" and "hang"
// modes sleep longer than this.
constexpr auto kHelperEnds = 20s;

Process start_helper(std::vector<std::wstring> arguments, const std::filesystem::path& folder = {}) {
  ProcessStart start{helper_program(), std::move(arguments), folder};
  auto started = Process::start(start);
  if (!started) throw std::runtime_error(started.error());
  return std::move(started).value();
}

// A wait has three outcomes: an error, an empty optional when the time ran out, or the code. The
// first two throw, so a caller only sees a real exit code.
std::uint32_t exit_code_of(const Process& process) {
  auto ended = process.wait(kHelperEnds);
  if (!ended) throw std::runtime_error(ended.error());
  if (!ended.value()) throw std::runtime_error("the helper did not end");
  return *ended.value();
}

TEST(ProcessTest, TheStartedProgramReadsBackExactlyTheArgumentList) {
  // Each one would be split, merged or altered by naive quoting.
  const std::vector<std::wstring> arguments = {
      L"plain",
      L"with space",
      L"",
      L"quote\"inside",
      L"trailing backslash\\",
      L"C:\\Program Files\\Calvora Reseller\\",
      L"back\\\\\"slashes",
      L"\\\\server\\share",
      L"tab\there",
      L"-File",
      L"/S /UPDATE /R /D=C:\\Program Files\\Calvora",
      L"\u00fcnic\u00f8de \u20ac \u0645\u0631\u062d\u0628\u0627",
      L"%PATH% & | < > ^",
  };
  // This folder's path has a space and non-ASCII letters, so the report path tests the quoting
  // too.
  WindowsTemporaryFolder folder;
  const auto report = folder.path() / L"arguments.txt";
  std::vector<std::wstring> call = {L"args", report.native()};
  call.insert(call.end(), arguments.begin(), arguments.end());
  const Process helper = start_helper(call);
  ASSERT_EQ(exit_code_of(helper), 0u);

  // Every argument ends in a newline, so the empty one shows as a blank line and a split one as an
  // extra line.
  std::string expected;
  for (const auto& argument : arguments) expected += to_utf8(argument) + "\n";
  EXPECT_EQ(read_file(report), expected);
}

// 259 is STILL_ACTIVE, the value Windows also gives for a running process, so the code alone
// cannot tell whether the helper ended.
TEST(ProcessTest, ExitCodesAreReadBackWholeIncludingTheTopBitAndStillActive) {
  for (const std::uint32_t code : {0u, 1u, 259u, 0xC0000005u, 0xFFFFFFFFu}) {
    const Process helper = start_helper({L"exit", std::to_wstring(code)});
    EXPECT_EQ(exit_code_of(helper), code) << code;
    // Read again once ended: the same answer.
    const auto again = helper.exit_code();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), std::optional<std::uint32_t>(code));
  }
}

TEST(ProcessTest, ARunningProcessHasNoExitCodeUntilItIsEndedForcibly) {
  const Process helper = start_helper({L"hang"});
  const auto running = helper.exit_code();
  ASSERT_TRUE(running) << running.error();
  EXPECT_FALSE(running.value().has_value());
  const auto waited = helper.wait(200ms);
  ASSERT_TRUE(waited);
  EXPECT_FALSE(waited.value().has_value());

  // The exit code is read straight after this call with no wait between, so terminate has to
  // return with the end already visible.
  helper.terminate(1);
  const auto ended = helper.exit_code();
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended.value(), std::optional<std::uint32_t>(1));
  helper.terminate(1);  // a second forced end of an ended process is ignored
}

TEST(ProcessTest, WorksInTheGivenFolderWithTheNullDeviceForItsStreams) {
  WindowsTemporaryFolder folder;
  const Process streams = start_helper({L"streams", (folder.path() / L"streams.txt").native()}, folder.path());
  ASSERT_EQ(exit_code_of(streams), 0u);
  // One digit each for input, output and error, in that order.
  EXPECT_EQ(read_file(folder.path() / L"streams.txt"), "111");

  // This mode writes to the bare name "ready", so finding the file in the folder proves the
  // working folder. The polling gives it about 10 seconds (200 times 50 ms).
  const Process ready = start_helper({L"ready"}, folder.path());
  // The file exists a moment before its text is in it.
  for (int poll = 0; poll < 200 && read_file(folder.path() / L"ready") != "ready"; ++poll) Sleep(50);
  EXPECT_EQ(read_file(folder.path() / L"ready"), "ready");
  // The helper would sleep on for 30 s, and Windows does not remove a folder that is a running
  // process's current folder.
  ready.terminate(1);
}

TEST(ProcessTest, AProgramThatCannotBeStartedGivesTheSystemsErrorText) {
  WindowsTemporaryFolder folder;
  ProcessStart missing{folder.path() / L"no such program.exe", {}, {}};
  auto started = Process::start(missing);
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().empty());

  // The program exists here, so only the missing working folder can make the start fail.
  ProcessStart bad_folder{helper_program(), {L"exit", L"0"}, folder.path() / L"missing folder"};
  EXPECT_FALSE(Process::start(bad_folder));
}

TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  };
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"a\\b\\", L"a\\b\\"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a b\\", L"\"a b\\\\\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted) << to_utf8(c.argument);
}

}  // namespace
}  // namespace calvora::platform::windows
