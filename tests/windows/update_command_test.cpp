// run_update_installer as the page reaches it on Windows: through the command
// table of the build, with the real Windows update system. A refused offer
// writes nothing and starts nothing; a verified one is handed to the helper
// whole and the shell is asked to end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/command_registry.h"
#include "shell/commands/run_update_installer.h"
#include "shell/update/installer_format.h"
#include "shell/update/update_signature.h"
#include "tests/shell/fakes.h"
#include "tests/shell/update_fixtures.h"
#include "tests/windows/update_test_system.h"
#include "tests/windows/windows_fixtures.h"

namespace calvora::app {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::SigningKey;
using testing::TestSystem;
using testing::tiny_installer;
using testing::WindowsTemporaryFolder;

constexpr std::string_view kContext = "calvora-reseller";
constexpr std::string_view kInstalled = "1.0.10";
constexpr std::string_view kOffered = "1.0.11";
constexpr std::string_view kBackend = "https://project.supabase.co";
constexpr auto kExitTimeout = 10s;

// One key for the whole run, made on first use. The fixture's public key comes from it, so offers
// signed with it verify, while a new SigningKey() stands for a stranger.
const SigningKey& release_key() {
  static const SigningKey key;
  return key;
}

// Builds the call as the page would send it: the installer as the body, version and signature as
// headers. Passing false for raw marks the body as not sent in binary form.
bridge::CommandCall offer(const std::vector<std::uint8_t>& body, std::string_view version, std::string signature,
                          bool raw = true) {
  bridge::CommandCall call;
  call.body = body;
  call.raw_body = raw;
  call.headers[std::string(commands::kVersionHeader)] = std::string(version);
  call.headers[std::string(commands::kSignatureHeader)] = std::move(signature);
  return call;
}

std::vector<std::filesystem::path> entries_of(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

// Builds a fresh command table for each test over the real update system and fake dialog, browser
// launcher and exit request. The order of the members matters: system_ needs the path of scratch_,
// and table_ comes last because it is built from the members above it.
class UpdateCommandWindowsTest : public ::testing::Test {
 protected:
  // A verified offer's exit request comes from a thread of its own: it must
  // land before exit_ goes.
  void TearDown() override {
    if (handed_over_) wait_for_exit_request();
  }

  // Polls because the request arrives from another thread. The counter is read once more after the
  // loop, so a request that lands just at the deadline still counts.
  bool wait_for_exit_request() {
    const auto until = std::chrono::steady_clock::now() + kExitTimeout;
    while (exit_.requests.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return exit_.requests.load() > 0;
  }
  // Goes through the table by name, so the registration of the command is tested along with its
  // handler.
  Result<nlohmann::json> run(bridge::CommandCall call) {
    return table_.find("run_update_installer")->handler(call);
  }

  // Set once an offer was accepted. Without this flag, TearDown would spend the full 10 seconds
  // after a refused offer, waiting for a request that never comes.
  bool handed_over_ = false;
  WindowsTemporaryFolder scratch_;
  TestSystem system_{scratch_.path(), {L"ready"}};
  testing::FakeSaveDialog dialog_;
  testing::FakeBrowserLauncher launcher_;
  testing::FakeExitRequest exit_;
  std::string public_key_ = release_key().public_hex();
  bridge::CommandTable table_ = build_command_table(CommandServices{dialog_, launcher_, exit_, system_},
                                                    std::string(kBackend),
                                                    update::VerificationSettings{kInstalled, public_key_, kContext});
};

TEST_F(UpdateCommandWindowsTest, ARefusedOfferWritesNothingAndStartsNoHelper) {
  const auto body = tiny_installer();
  const std::string good = release_key().signature_for(kContext, kOffered, body);
  auto not_mz = body;
  // Breaks the "MZ" mark that a Windows executable starts with.
  not_mz[0] = 'Z';
  struct Case {
    std::string name;
    bridge::CommandCall call;
    std::string_view refusal;
  };
  // Each case spoils one thing. The not_newer and not_an_executable offers carry a signature that
  // matches their own version and bytes, so only the rule under test can refuse them. In
  // another_version_signed the right key signed 1.0.12 while 1.0.11 is offered, which shows that
  // the signature covers the version.
  const Case cases[] = {
      {"json_body", offer(body, kOffered, good, false), update::kBinaryTransferRequired},
      {"bad_version", offer(body, "1.0", good), update::kInvalidUpdateVersion},
      {"not_newer", offer(body, kInstalled, release_key().signature_for(kContext, kInstalled, body)), update::kNotNewer},
      {"not_an_executable", offer(not_mz, kOffered, release_key().signature_for(kContext, kOffered, not_mz)),
       update::kNotAWindowsInstaller},
      {"malformed_signature", offer(body, kOffered, good.substr(0, 86)), update::kInvalidUpdateSignature},
      {"another_key", offer(body, kOffered, SigningKey().signature_for(kContext, kOffered, body)),
       update::kSignatureMismatch},
      {"another_version_signed", offer(body, kOffered, release_key().signature_for(kContext, "1.0.12", body)),
       update::kSignatureMismatch},
  };
  for (const auto& c : cases) {
    const auto result = run(c.call);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.refusal) << c.name;
  }
  // Looked at after all the cases, so a folder left by any one of them fails the test.
  EXPECT_TRUE(entries_of(system_.temporary()).empty());
  EXPECT_EQ(exit_.requests.load(), 0);
}

TEST_F(UpdateCommandWindowsTest, AVerifiedOfferIsHandedOverWholeAndTheShellIsAskedToEnd) {
  // A null, 0xFF, a line end and 0x1A are bytes that text handling would cut or change. The length
  // of 10 is needed because the literal starts with a null.
  const auto body = tiny_installer(std::string("\0\xff\r\n\x1a tail", 10));
  // The spaces around the signature have to be tolerated.
  const auto result = run(offer(body, kOffered, " " + release_key().signature_for(kContext, kOffered, body) + " "));
  ASSERT_TRUE(result.ok()) << result.error();
  // Set before the next assertions, since a failing ASSERT leaves the test at once and TearDown
  // must still wait.
  handed_over_ = true;

  const auto folders = entries_of(system_.temporary());
  ASSERT_EQ(folders.size(), 1u);
  const std::string installer = read_file(folders[0] / L"Calvora-Reseller-Setup.exe");
  EXPECT_EQ(installer, std::string(body.begin(), body.end()));
  // Read without polling: a successful hand-off has already waited for this text. It lies in the
  // update folder because the helper writes it into its working folder.
  EXPECT_EQ(read_file(folders[0] / L"ready"), "ready");
  EXPECT_TRUE(wait_for_exit_request());

  // One update at a time: a second offer is refused while this one proceeds.
  const auto again = run(offer(body, kOffered, release_key().signature_for(kContext, kOffered, body)));
  // This offer is as valid as the first, so only the update under way can be the reason for the
  // refusal.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), commands::kUpdateInProgress);
  EXPECT_EQ(entries_of(system_.temporary()).size(), 1u);
}

}  // namespace
}  // namespace calvora::app
