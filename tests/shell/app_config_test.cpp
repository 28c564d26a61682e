/*
 * Checks the pieces the shell is assembled from at start: the configuration built from identity
 * and backend URL, the random launch token, and the table that ties command names to handlers and
 * threads. The command tests share a fixture whose fakes stand in for the dialog, the browser and
 * the exit request and record what handlers ask of them. A handler is looked up by name and called
 * directly on the test's own thread, so its thread setting is compared as a value and not
 * exercised.
 */
#include "shell/app/app_config.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/app/command_registry.h"
#include "shell/app/launch_token.h"
#include "shell/assets/security_policy.h"
#include "shell/commands/open_external.h"
#include "shell/foundation/identity.h"
#include "shell/platform/secure_random.h"
#include "tests/shell/fakes.h"

namespace calvora::app {
namespace {

using testing::FakeBrowserLauncher;
using testing::FakeExitRequest;
using testing::FakeSaveDialog;

const std::string kBackend = "https://abcdefghijklmnop.supabase.co";

// Fills in the body alone, copied as it stands and not parsed, so a test can also pass JSON that a
// command must refuse.
bridge::CommandCall call_with(std::string_view json) {
  bridge::CommandCall call;
  call.body.assign(json.begin(), json.end());
  return call;
}

TEST(AppConfigTest, CombinesIdentityOriginAndBackend) {
  const auto config = build_app_config(kBackend);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config.value().version, "1.0.10");
  EXPECT_EQ(config.value().start_url, "calvora://app/index.html");
  EXPECT_EQ(config.value().backend_url, kBackend);
  EXPECT_EQ(config.value().security_policy, assets::build_security_policy(kBackend).value());
  // The window reads its geometry from the identity directly.
  EXPECT_EQ(window::kWidth, 1380);
  EXPECT_EQ(window::kMinHeight, 720);
}

TEST(AppConfigTest, BuildSettingsMakeAValidConfig) {
  const auto config = build_app_config();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config.value().backend_url, settings::kBackendUrl);
}

TEST(AppConfigTest, RefusesABackendUrlThatCannotBeAPolicySource) {
  const auto config = build_app_config("https://example.com/path");
  ASSERT_FALSE(config.ok());
}

TEST(LaunchTokenTest, Is32RandomBytesInHexAndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const auto token = make_launch_token();
    // Two hex digits for each byte: 32 bytes give 64 characters.
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  // The set drops repeats, so one token handed out twice would leave 7.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(SecureRandomTest, FillsLargeBuffersToTheLastByte) {
  // Large requests may come back from the system in parts; every part must land.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{257}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> bytes(size, 0);
    platform::fill_secure_random(bytes);
    // Sizes 0 and 1 only have to return. The checks below need a tail of 64 bytes, and in a very
    // short buffer a zero byte can be plain chance.
    if (size < 257) continue;
    // In 1048576 random bytes each value is expected about 4096 times, so a missing one means that
    // part of the buffer was not filled with random data.
    if (size == std::size_t{1} << 20) EXPECT_EQ(std::set<unsigned char>(bytes.begin(), bytes.end()).size(), 256u);
    const auto tail = std::vector<unsigned char>(bytes.end() - 64, bytes.end());
    EXPECT_NE(tail, std::vector<unsigned char>(64, 0));
  }
}

// Runs a registered handler as the channel does, on a call of its own.
Result<nlohmann::json> run_handler(const bridge::CommandHandler& handler, bridge::CommandCall call) {
  return handler(call);
}

class CommandTableRegistrationTest : public ::testing::Test {
 protected:
  // The three fakes must stay above table_: members are initialised in order of declaration, and
  // the initialiser of table_ uses them.
  FakeSaveDialog dialog_;
  FakeBrowserLauncher launcher_;
  FakeExitRequest exit_;
  bridge::CommandTable table_ =
      build_command_table(CommandServices{dialog_, launcher_, exit_, platform::system_update_helper()}, kBackend);
};

TEST_F(CommandTableRegistrationTest, RegistersExactlyTheThreeCommandsOnTheirThreads) {
  // The comparison covers order and count too, so a newly registered command fails here until it
  // is added to the list.
  EXPECT_EQ(table_.names(),
            (std::vector<std::string_view>{"open_external", "run_update_installer", "save_document"}));
  EXPECT_EQ(table_.find("save_document")->runs_on, bridge::RunsOn::worker);
  EXPECT_EQ(table_.find("open_external")->runs_on, bridge::RunsOn::main_thread);
  EXPECT_EQ(table_.find("run_update_installer")->runs_on, bridge::RunsOn::worker);
}

TEST_F(CommandTableRegistrationTest, SaveDocumentReachesTheDialog) {
  const auto result = run_handler(table_.find("save_document")->handler, call_with(R"({"name":"a b.pdf","bytes":[1]})"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), false);
  // The space is gone: the handler filters the page's name, "a b.pdf" to "ab.pdf", before the
  // dialog gets it.
  EXPECT_EQ(dialog_.suggested_names, std::vector<std::string>{"ab.pdf"});
}

TEST_F(CommandTableRegistrationTest, OpenExternalChecksAgainstTheBackendPrefix) {
  const std::string good = commands::allowed_link_prefix(kBackend) + "Calvora.exe?token=abc";
  const auto& handler = table_.find("open_external")->handler;
  ASSERT_TRUE(run_handler(handler, call_with(nlohmann::json{{"url", good}}.dump())).ok());
  // Differs from an accepted link in its backend host; the launcher must still hold just the first
  // link afterwards.
  const auto other_backend = run_handler(handler,
      call_with(nlohmann::json{{"url", commands::allowed_link_prefix("https://other.supabase.co") + "a.exe"}}.dump()));
  EXPECT_EQ(other_backend.error(), "Link not allowed");
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{good});
}

TEST_F(CommandTableRegistrationTest, UpdateInstallerTakesOnlyRawBytes) {
  const auto result = run_handler(table_.find("run_update_installer")->handler, call_with(R"({"bytes":[77,90]})"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "A binary transfer is required.");
  EXPECT_EQ(exit_.requests.load(), 0);
}

}  // namespace
}  // namespace calvora::app
