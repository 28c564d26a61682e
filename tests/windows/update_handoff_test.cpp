// The update hand-off on Windows, end to end through the real system layer:
// the helper is our test program started with powershell.exe's argument list
// after its own mode, in an update folder whose path has a space and
// non-ASCII letters.
#include "shell/platform/windows/update_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "shell/platform/windows/process.h"
#include "shell/platform/windows/wide_text.h"
#include "shell/update/helper_scripts.h"
#include "shell/update/update_handoff.h"
#include "tests/windows/update_test_system.h"
#include "tests/windows/windows_fixtures.h"

namespace calvora::platform::windows {
namespace {

using calvora::testing::helper_program;
using calvora::testing::read_file;
using calvora::testing::TestSystem;
using calvora::testing::WindowsTemporaryFolder;
using namespace std::chrono_literals;

// A fixed time makes the update folder's name predictable: update_folder builds the same name from
// this value and the process id.
constexpr std::uint64_t kNanoseconds = 1'765'000'000'123'456'789ull;

// Runs the hand-off with a small installer and the fixed clock. Only the tests that need a short
// wait pass a deadline.
Result<void> hand_off(TestSystem& system, std::chrono::milliseconds deadline = update::kReadinessDeadline) {
  // The null, 0xFF and line end show whether the bytes reach the disk unchanged.
  const std::vector<std::uint8_t> installer = {'M', 'Z', 0x00, 0xFF, 0x90, '\r', '\n'};
  update::HandoffTiming timing;
  timing.readiness_deadline = deadline;
  return update::hand_off_update(installer, system, timing, [] { return Result<std::uint64_t>(kNanoseconds); });
}

// Error texts and config.json hold paths as UTF-8, while a native Windows path is UTF-16.
std::string utf8(const std::filesystem::path& path) { return to_utf8(path.native()); }

class UpdateHandoffWindowsTest : public ::testing::Test {
 protected:
  WindowsTemporaryFolder scratch_;
};

TEST_F(UpdateHandoffWindowsTest, WritesTheFilesAndStartsTheHelperWithTheExactArgumentList) {
  const auto report = scratch_.path() / L"arguments.txt";
  TestSystem system(scratch_.path(), {L"args", report.native()});
  const auto result = hand_off(system);

  // The argument helper ends at once with code 0, before any "ready".
  const auto folder = system.update_folder(kNanoseconds);
  // A failure is the expected result here: even exit code 0 counts as stopped when no "ready" was
  // written. The files stay behind and are checked below.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The update helper stopped (exit code: 0). See " + utf8(folder));

  const auto script = folder / L"install.ps1";
  // The helper leaves out its own mode and the report path, so what remains is exactly the list
  // meant for powershell.exe.
  EXPECT_EQ(read_file(report), "-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-WindowStyle\nHidden\n-File\n" +
                                   utf8(script) + "\n");

  // The length is given because the literal holds a null; without it the text would end after
  // "MZ".
  EXPECT_EQ(read_file(folder / L"Calvora-Reseller-Setup.exe"), std::string("MZ\x00\xFF\x90\r\n", 7));
  EXPECT_EQ(read_file(script), update::install_ps1_text(settings::kMakerSiteUrl));
  const std::string config = read_file(folder / L"config.json");
  // Compared as text, so the order of the keys and the lack of spaces are fixed as well. dump()
  // adds the quotes and doubles the backslashes of the paths; the pid is that of this test
  // process.
  EXPECT_EQ(config, "{\"directory\":" + nlohmann::json(utf8(system.application().parent_path())).dump() +
                        ",\"installer\":" + nlohmann::json(utf8(folder / L"Calvora-Reseller-Setup.exe")).dump() +
                        ",\"pid\":" + std::to_string(GetCurrentProcessId()) + "}");
  // Parsing undoes the escaping and must give back the plain path.
  EXPECT_EQ(nlohmann::json::parse(config)["directory"], utf8(system.application().parent_path()));
}

TEST_F(UpdateHandoffWindowsTest, AHelperThatWritesReadyIsLetGoAndKeepsRunning) {
  TestSystem system(scratch_.path(), {L"ready"});
  const auto started = std::chrono::steady_clock::now();
  const auto result = hand_off(system);
  ASSERT_TRUE(result) << result.error();
  // The helper sleeps for 30 s after writing "ready", so a result within 10 s cannot have waited
  // for its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(read_file(system.update_folder(kNanoseconds) / L"ready"), "ready");
  // The helper waits on after the hand-off; the folder is left in place.
  EXPECT_TRUE(std::filesystem::is_regular_file(system.update_folder(kNanoseconds) / L"install.ps1"));
}

TEST_F(UpdateHandoffWindowsTest, AHelperThatEndsEarlyGivesItsExitStatus) {
  struct Case {
    std::wstring code;
    std::string status;
  };
  // The helper reads both forms, as it parses the code with base 0. The message shows the small
  // code in decimal and the large one in hexadecimal.
  const Case cases[] = {{L"1", "exit code: 1"}, {L"0xC0000005", "exit code: 0xC0000005"}};
  for (const auto& c : cases) {
    // Each case needs its own scratch folder: with the fixed time and the same process id the
    // update folder's name repeats, and an existing folder stops the hand-off.
    WindowsTemporaryFolder scratch;
    TestSystem system(scratch.path(), {L"exit", c.code});
    const auto result = hand_off(system);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The update helper stopped (" + c.status + "). See " + utf8(system.update_folder(kNanoseconds)));
  }
}

TEST_F(UpdateHandoffWindowsTest, AHelperThatHangsIsEndedAtTheDeadline) {
  TestSystem system(scratch_.path(), {L"hang"});
  // The helper sleeps for 60 s, so it is still running without a "ready" when these 1.5 s are
  // over.
  const auto result = hand_off(system, 1500ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The update helper is not responding. See " + utf8(system.update_folder(kNanoseconds)));
}

TEST_F(UpdateHandoffWindowsTest, AnExistingUpdateFolderOrAMissingProgramStopsTheHandOff) {
  TestSystem system(scratch_.path(), {L"ready"});
  // Takes the name the hand-off is about to use, so it fails while preparing, before any start.
  std::filesystem::create_directory(system.update_folder(kNanoseconds));
  const auto existing = hand_off(system);
  ASSERT_FALSE(existing);
  EXPECT_TRUE(existing.error().starts_with("Update preparation failed: ")) << existing.error();

  WindowsTemporaryFolder other;
  // TestSystem always starts the real helper, so this case needs a system of its own whose program
  // does not exist.
  class MissingProgram final : public WindowsUpdateSystem {
   public:
    // The base class is built before scratch_, so its argument uses the parameter and not the
    // member.
    explicit MissingProgram(const std::filesystem::path& scratch)
        : WindowsUpdateSystem(HelperProgram{scratch / L"no powershell.exe", {}}), scratch_(scratch) {}
    Result<std::filesystem::path> executable_path() override { return scratch_ / L"app" / L"calvora-reseller.exe"; }
    Result<std::filesystem::path> temporary_folder() override { return scratch_; }

   private:
    std::filesystem::path scratch_;
  } missing(other.path());
  // Preparation succeeds in the fresh folder, so the error comes from the start itself.
  const auto not_started = update::hand_off_update(std::vector<std::uint8_t>{'M', 'Z'}, missing);
  ASSERT_FALSE(not_started);
  EXPECT_TRUE(not_started.error().starts_with("Starting the update failed: ")) << not_started.error();
  // Longer than the prefix alone, so a reason must follow it.
  EXPECT_GT(not_started.error().size(), std::string("Starting the update failed: ").size());
}

TEST(PowerShellArgumentsTest, AreTheFixedListThenTheScriptsFullPath) {
  // Nothing is read from this path. Its space and accented letter must come through as one plain
  // list item, because quoting belongs to the later step that builds the command line.
  const std::filesystem::path script = L"C:\\Users\\Ren\u00e9e M\\AppData\\Local\\Temp\\u\\install.ps1";
  const std::vector<std::wstring> expected = {L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass",
                                              L"-WindowStyle", L"Hidden", L"-File", script.native()};
  EXPECT_EQ(powershell_arguments(script), expected);
  // A program in a subfolder of the system folder is named by its relative path. Only an absolute
  // result is asked for, not that the file exists.
  const auto powershell = system_program(L"WindowsPowerShell\\v1.0\\powershell.exe");
  ASSERT_TRUE(powershell);
  EXPECT_TRUE(powershell.value().is_absolute());
}

}  // namespace
}  // namespace calvora::platform::windows
