// The hand-off with the real POSIX helper process: the shell's side against
// install.sh as the platform layer starts it, with a recording program in
// place of the installer runner and a child process standing in for the
// application.
#include "shell/update/update_handoff.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/update/helper_scripts.h"
#include "tests/shell/temporary_folder.h"
#include "tests/shell/update_fixtures.h"

extern char** environ;

namespace calvora::update {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;
using testing::tiny_installer;

// An upper bound for slow machines, not a delay: eventually() returns as soon as its condition
// holds.
constexpr auto kHelperTimeout = 30s;

// A file that can't be opened reads as empty text, so a test can poll a log that the helper has
// yet to create.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of its statement, so the text is on file before the
// program can be started. Owner permissions include execute, which a new file lacks.
void write_program(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Tests the condition before the clock, so a condition that already holds succeeds without
// sleeping. Otherwise it tries again every 20 ms and gives up with false after kHelperTimeout.
template <class Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + kHelperTimeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Alive and not a zombie left for its parent to collect.
bool running(int pid) {
  // Signal 0 delivers nothing and only asks whether the process exists. It succeeds for a zombie
  // too, which is why the state is read from /proc below.
  if (kill(pid, 0) != 0) return false;
  const auto stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself contain spaces or parentheses, so the
  // last ") " is the one that ends it. In "812 (sleep) Z 1" it is found at 10, and the state
  // letter is at 12. If the file has vanished by now, the answer is true, and a polling caller
  // asks again.
  const auto state = stat.rfind(") ");
  return state == std::string::npos || stat[state + 2] != 'Z';
}

// A child process that plays the running application until ended.
class StandInApplication {
 public:
  // The 120 seconds limit how long the child can outlive a test that is cut short. A failed start
  // leaves pid_ at -1, which close() must not pass on: kill(-1, ...) would signal every process
  // this user may signal.
  StandInApplication() {
    std::vector<char*> argv{const_cast<char*>("sleep"), const_cast<char*>("120"), nullptr};
    if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~StandInApplication() { close(); }
  // waitpid matters as much as the signal: an uncollected child stays a zombie whose id still
  // exists, and the helper is waiting for that id to go. Resetting pid_ makes the destructor's
  // second call do nothing.
  void close() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // After close() this is -1 converted to unsigned, 4294967295, which the application_gone case
  // relies on as an id without a process.
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  pid_t pid_ = -1;
};

// The real Linux services, with the application's place, its process id, the
// temporary folder and, where a case needs it, the helper script chosen here.
class TestSystem final : public platform::UpdateSystem {
 public:
  TestSystem(std::filesystem::path executable, std::filesystem::path temporary, std::uint32_t pid)
      : executable_(std::move(executable)), temporary_(std::move(temporary)), pid_(pid) {}

  Result<std::filesystem::path> executable_path() override { return executable_; }
  Result<std::filesystem::path> temporary_folder() override { return temporary_; }
  std::uint32_t process_id() override { return pid_; }
  platform::HelperScript helper_script() override {
    if (script_) return *script_;
    return platform::system_update_helper().helper_script();
  }
  Result<std::unique_ptr<platform::UpdateHelperProcess>> start_helper(const std::filesystem::path& script,
                                                                      const std::filesystem::path& folder) override {
    return platform::system_update_helper().start_helper(script, folder);
  }

  // Empty selects the platform's own script. A test that needs another must set this before the
  // hand-off; start_helper runs either one through the real platform code.
  std::optional<platform::HelperScript> script_;

 private:
  std::filesystem::path executable_;
  std::filesystem::path temporary_;
  std::uint32_t pid_;
};

class UpdateHandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spaces, quotes and accented letter test JSON escaping in config.json and the passing of
    // the folder to the installer as part of one argument.
    app_folder_ = scratch_.path() / "Program Files" / "Calvora \"Reseller\" \u00e9";
    std::filesystem::create_directories(app_folder_);
    std::filesystem::create_directories(temporary_);
    runner_ = scratch_.path() / "runner.sh";
    // One line per argument, after the count: what the installer would get.
    write_program(runner_, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                               (scratch_.path() / "runner.log").string() + "'\nexit ${RUNNER_EXIT:-0}\n");
    // The helper inherits its environment when it starts, so this must be set before the hand-off.
    setenv("CALVORA_INSTALLER_RUNNER", runner_.c_str(), 1);
  }
  void TearDown() override { unsetenv("CALVORA_INSTALLER_RUNNER"); }

  // The one update folder the hand-off made.
  std::filesystem::path update_folder() const {
    // Directory order is unspecified, so taking the first entry is right only while temporary_
    // holds a single one. With none, the result is an empty path.
    for (const auto& entry : std::filesystem::directory_iterator(temporary_)) return entry.path();
    return {};
  }
  std::string log() const { return read_text(update_folder() / "update.log"); }

  TemporaryFolder scratch_;
  // The initialiser uses scratch_, so scratch_ must stay declared before it.
  std::filesystem::path temporary_ = scratch_.path() / "tmp";
  std::filesystem::path app_folder_;
  std::filesystem::path runner_;
};

TEST_F(UpdateHandoffTest, TheHelperGetsReadyWaitsForTheApplicationAndRunsTheInstaller) {
  StandInApplication application;
  // The executable is never created; only its parent folder matters, which is the directory
  // expected in config.json.
  TestSystem system(app_folder_ / "calvora-reseller", temporary_, application.pid());
  const auto installer = tiny_installer("the release");

  const auto handed = hand_off_update(installer, system);
  ASSERT_TRUE(handed.ok()) << handed.error();
  const auto folder = update_folder();
  // rfind with position 0 can match only at the start, so this is a prefix test. The part after
  // the process id comes from the clock and varies.
  EXPECT_EQ(folder.filename().string().rfind("Calvora-Reseller-update-" + std::to_string(application.pid()) + "-", 0), 0u);
  EXPECT_EQ(read_text(folder / "ready"), "ready");
  EXPECT_EQ(log(), "Helper ready; waiting for Calvora Reseller to close.\n");
  const auto installer_path = folder / "Calvora-Reseller-Setup.exe";
  EXPECT_EQ(read_text(installer_path), std::string(installer.begin(), installer.end()));
  const auto escaped = [](std::string text) {
    // Stepping by two passes over both the inserted backslash and the quote; a smaller step would
    // find the same quote forever. In a"b the quote at 1 moves to 2, and the search goes on from
    // 3.
    for (std::size_t at = 0; (at = text.find('"', at)) != std::string::npos; at += 2) text.insert(at, "\\");
    return text;
  };
  // Compared as raw text, so key order and the absence of spaces count, and the accented letter
  // must appear unescaped.
  EXPECT_EQ(read_text(folder / "config.json"),
            "{\"directory\":\"" + escaped(app_folder_.string()) + "\",\"installer\":\"" +
                escaped(installer_path.string()) + "\",\"pid\":" + std::to_string(application.pid()) + "}");
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "runner.log")) << "the installer ran before the application closed";

  application.close();
  // Waits for the last line the helper logs, so that the exact comparison below sees the finished
  // log.
  ASSERT_TRUE(eventually([&] { return log().find("Installation completed") != std::string::npos; })) << log();
  EXPECT_EQ(log(),
            "Helper ready; waiting for Calvora Reseller to close.\nStarting NSIS update.\n"
            "Installation completed; NSIS requested application restart.\n");
  // The folder with its spaces stays one argument, unquoted, after /D=.
  EXPECT_EQ(read_text(scratch_.path() / "runner.log"),
            "2\n" + installer_path.string() + "\n/S /UPDATE /R /D=" + app_folder_.string() + "\n");
}

TEST_F(UpdateHandoffTest, AnInstallerFailureIsLoggedWithItsExitCode) {
  StandInApplication application;
  TestSystem system(app_folder_ / "calvora-reseller", temporary_, application.pid());
  // The runner script exits with this value. It gets there through the helper's inherited
  // environment, so it has to be set before the hand-off.
  setenv("RUNNER_EXIT", "3", 1);
  ASSERT_TRUE(hand_off_update(tiny_installer(), system).ok());
  application.close();
  ASSERT_TRUE(eventually([&] { return log().find("Installer failed") != std::string::npos; })) << log();
  unsetenv("RUNNER_EXIT");
  const auto log_path = update_folder() / "update.log";
  // The expected text stops after "from ", so the address that follows is not compared.
  EXPECT_NE(log().find("Starting NSIS update.\nCalvora Reseller update failed: Installer failed (exit code 3).\n\n"
                       "Details: " + log_path.string() +
                       "\nYou can reopen Calvora Reseller or download it again from "),
            std::string::npos)
      << log();
  EXPECT_EQ(log().find("Installation completed"), std::string::npos);
}

struct StoppedCase {
  std::string name;
  bool application_gone;   // config.json's pid names no process
  bool runner_configured;  // CALVORA_INSTALLER_RUNNER set (no wine here)
  std::string logged;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from UpdateHandoffTest.
class HelperStopsTest : public UpdateHandoffTest, public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(HelperStopsTest, AHelperThatEndsBeforeReadyGivesItsExitCodeAndTheFolder) {
  const auto& c = GetParam();
  StandInApplication application;
  // Must come before TestSystem is built, because that copies the process id.
  if (c.application_gone) application.close();
  if (!c.runner_configured) unsetenv("CALVORA_INSTALLER_RUNNER");
  // Only the tools the helper uses: no wine, wherever this machine keeps one.
  const auto tools = scratch_.path() / "bin";
  std::filesystem::create_directory(tools);
  for (const auto* tool : {"awk", "sed", "cut", "dirname", "sleep"}) {
    std::filesystem::create_symlink(std::filesystem::path("/usr/bin") / tool, tools / tool);
  }
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes PATH.
  std::string path = getenv("PATH");
  setenv("PATH", tools.c_str(), 1);
  TestSystem system(app_folder_ / "calvora-reseller", temporary_, application.pid());
  const auto handed = hand_off_update(tiny_installer(), system);
  // Restored before the first assertion, so a failure that leaves the test early can't pass the
  // reduced PATH on to later tests.
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(handed.ok());
  EXPECT_EQ(handed.error(), "The update helper stopped (exit code: 1). See " + update_folder().string());
  EXPECT_FALSE(std::filesystem::exists(update_folder() / "ready"));
  EXPECT_NE(log().find("Calvora Reseller update failed: " + c.logged), std::string::npos) << log();
  // What was written stays for the user to look at.
  EXPECT_TRUE(std::filesystem::exists(update_folder() / "Calvora-Reseller-Setup.exe"));
}

// Each case breaks one condition and keeps the other: application_gone still has a runner, and
// no_installer_runner still has a live application. The logged text therefore shows which check
// stopped the helper.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelperStopsTest,
    ::testing::Values(StoppedCase{"application_gone", true, true, "No process with id"},
                      StoppedCase{"no_installer_runner", false, false, "No program to run the Windows installer"}),
    [](const auto& info) { return info.param.name; });

TEST_F(UpdateHandoffTest, AHelperThatNeverGetsReadyIsEndedAfterTheDeadline) {
  TestSystem system(app_folder_ / "calvora-reseller", temporary_, 1);
  // Records its own id and that of its child, then hangs without "ready".
  system.script_ = platform::HelperScript{"install.sh", "echo $$ > helper.pid\nsleep 60 &\necho $! > child.pid\nwait\n"};
  // A deadline of 500 ms with a poll every 50 ms keeps the wait short.
  const auto handed = hand_off_update(tiny_installer(), system, HandoffTiming{500ms, 50ms});
  ASSERT_FALSE(handed.ok());
  EXPECT_EQ(handed.error(), "The update helper is not responding. See " + update_folder().string());
  // The child is checked as well, since ending only the shell would leave its sleep behind. That
  // sleep lasts 60 seconds, longer than the 30 that eventually() allows, so it can't pass by
  // simply running out.
  for (const auto* file : {"helper.pid", "child.pid"}) {
    const auto pid = std::stoi(read_text(update_folder() / file));
    EXPECT_TRUE(eventually([&] { return !running(pid); })) << file << " still runs";
  }
}

TEST_F(UpdateHandoffTest, AHelperReadyAtOnceIsSeenWithinOnePoll) {
  TestSystem system(app_folder_ / "calvora-reseller", temporary_, 1);
  // "ready" is written before helper.pid, so the hand-off may return while the id is still
  // missing; the test waits for that file before reading it.
  system.script_ = platform::HelperScript{"install.sh", "printf ready > ready\necho $$ > helper.pid\nsleep 30\n"};
  // The deadline falls before the third poll: success means the first or second saw it.
  const auto handed = hand_off_update(tiny_installer(), system, HandoffTiming{1500ms, 1s});
  EXPECT_TRUE(handed.ok()) << handed.error();
  // Let go of, not ended: the helper runs on.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(update_folder() / "helper.pid"); }));
  const auto pid = std::stoi(read_text(update_folder() / "helper.pid"));
  EXPECT_TRUE(running(pid));
  // A negative id addresses the process group with that number, so the helper's sleep is ended
  // along with the shell.
  kill(-pid, SIGKILL);
}

TEST_F(UpdateHandoffTest, AnUpdateFolderThatAlreadyExistsStopsTheHandOff) {
  TestSystem system(app_folder_ / "calvora-reseller", temporary_, 4242);
  // The folder name is made of the process id and this clock value, so fixing both lets the test
  // create the same name in advance.
  const EpochClock fixed_clock = [] { return Result<std::uint64_t>(1'700'000'000'000'000'000u); };
  std::filesystem::create_directory(temporary_ / "Calvora-Reseller-update-4242-1700000000000000000");
  const auto handed = hand_off_update(tiny_installer(), system, {}, fixed_clock);
  EXPECT_EQ(handed.error(), "Update preparation failed: File exists");
  // The existing folder must be left untouched, without an installer or config.json written into
  // it.
  EXPECT_TRUE(std::filesystem::is_empty(temporary_ / "Calvora-Reseller-update-4242-1700000000000000000"));
}

TEST_F(UpdateHandoffTest, StepFailuresGiveTheirTexts) {
  // A bare file name has an empty parent path, so there is no folder to install into.
  TestSystem rootless(std::filesystem::path("calvora-reseller"), temporary_, 1);
  EXPECT_EQ(hand_off_update(tiny_installer(), rootless).error(), "Application folder not found");
  // This folder is never created, so making the update folder inside it fails with the system's
  // own error text.
  TestSystem no_temporary(app_folder_ / "calvora-reseller", scratch_.path() / "missing", 1);
  EXPECT_EQ(hand_off_update(tiny_installer(), no_temporary).error(),
            "Update preparation failed: No such file or directory");
}

TEST_F(UpdateHandoffTest, APathWithoutUnicodeFormFailsTheTask) {
  // The byte 0xE9 alone is not valid UTF-8, so the path can't be written as JSON text. This
  // surfaces as an exception, not as an error result like the other failures.
  TestSystem system(app_folder_ / "caf\xe9" / "calvora-reseller", temporary_, 1);
  EXPECT_THROW(hand_off_update(tiny_installer(), system), std::exception);
}

TEST(HelperExitStatusTest, IsDecimalUnlessTheTopBitIsSet) {
  EXPECT_EQ(helper_exit_status(0), "exit code: 0");
  EXPECT_EQ(helper_exit_status(1), "exit code: 1");
  // The largest value with the top bit clear, and so the last one printed in decimal. 0xC0000005
  // has that bit set and is printed in hexadecimal, the usual form for Windows status codes.
  EXPECT_EQ(helper_exit_status(0x7FFFFFFF), "exit code: 2147483647");
  EXPECT_EQ(helper_exit_status(0xC0000005), "exit code: 0xC0000005");
}

TEST(HelperScriptsTest, AreAsciiWithLineFeedsAndCarryTheSite) {
  for (const auto& text : {install_ps1_text("https://www.calvora.com"), install_sh_text("https://www.calvora.com")}) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      // Line feed is the only control character allowed, so a tab or a carriage return fails as
      // well.
      ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << int(byte);
    }
    EXPECT_NE(text.find("'https://www.calvora.com'"), std::string::npos);
    // The placeholder must be gone everywhere, not just replaced in the quoted place checked
    // above.
    EXPECT_EQ(text.find("@SITE_URL@"), std::string::npos);
    // Both scripts must carry the same wording, so a message changed in one has to be changed in
    // the other and in the log comparisons above.
    for (const auto* line : {"Helper ready; waiting for Calvora Reseller to close.", "Starting NSIS update.",
                             "Installation completed; NSIS requested application restart.", "Installer is missing.",
                             "Calvora Reseller did not close. Installation was not started.", "/S /UPDATE /R /D=",
                             "Calvora Reseller update failed: ", "/resellers."}) {
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace calvora::update
