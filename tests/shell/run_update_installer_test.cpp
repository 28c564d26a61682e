#include "shell/commands/run_update_installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/update/installer_format.h"
#include "tests/shell/fakes.h"
#include "tests/shell/update_fixtures.h"

namespace calvora::commands {
namespace {

using namespace std::chrono_literals;
using testing::FakeExitRequest;
using testing::SigningKey;
using testing::tiny_installer;

constexpr std::string_view kContext = "calvora-reseller";
constexpr std::string_view kInstalled = "1.0.10";
constexpr auto kTestExitDelay = 20ms;
constexpr auto kEventTimeout = 10s;

const SigningKey& release_key() {
  static const SigningKey key;
  return key;
}

bridge::CommandCall update_call(std::vector<std::uint8_t> body, std::string version, std::string signature) {
  bridge::CommandCall call;
  call.body = std::move(body);
  call.raw_body = true;
  call.headers[std::string(kVersionHeader)] = std::move(version);
  call.headers[std::string(kSignatureHeader)] = std::move(signature);
  return call;
}

// What the hand-off was given, and what it answers.
struct RecordingHandoff {
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> received;
  std::function<Result<void>()> answer = [] { return Result<void>(); };

  UpdateHandoff as_handoff() {
    return [this](std::vector<std::uint8_t> bytes) {
      {
        std::lock_guard lock(mutex);
        received.push_back(std::move(bytes));
      }
      return answer();
    };
  }
  std::size_t calls() {
    std::lock_guard lock(mutex);
    return received.size();
  }
};

class RunUpdateInstallerTest : public ::testing::Test {
 protected:
  // A successful call's delayed exit reaches exit_: it must land before exit_ goes.
  void TearDown() override {
    if (installer_.update_in_progress()) wait_for_exit_request();
  }

  std::string public_key_ = release_key().public_hex();
  RecordingHandoff handoff_;
  FakeExitRequest exit_;
  UpdateInstaller installer_{update::VerificationSettings{kInstalled, public_key_, kContext}, handoff_.as_handoff(),
                             exit_, kTestExitDelay};

  void wait_for_exit_request() {
    const auto until = std::chrono::steady_clock::now() + kEventTimeout;
    while (exit_.requests.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  }
};

// A version header, the version text that was signed, and the outcome.
struct VersionCase {
  std::string name;
  std::string header;
  std::string signed_text;
  std::string refusal;  // empty: accepted
};

class VersionRuleTest : public RunUpdateInstallerTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRuleTest, AppliesTheShellsVersionRule) {
  const auto& c = GetParam();
  const auto body = tiny_installer();
  const auto result = installer_.run(update_call(body, c.header, release_key().signature_for(kContext, c.signed_text, body)));
  if (c.refusal.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), nullptr);
    EXPECT_EQ(handoff_.calls(), 1u);
    wait_for_exit_request();
    EXPECT_EQ(exit_.requests.load(), 1);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.refusal);
    EXPECT_EQ(handoff_.calls(), 0u);
    EXPECT_FALSE(installer_.update_in_progress());
  }
}

const std::string kInvalid(update::kInvalidUpdateVersion);
const std::string kNotNewer(update::kNotNewer);
const std::string kMismatch(update::kSignatureMismatch);

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionRuleTest,
    ::testing::Values(
        VersionCase{"same", "1.0.10", "1.0.10", kNotNewer},
        VersionCase{"next_patch", "1.0.11", "1.0.11", ""},
        VersionCase{"next_minor", "1.1.0", "1.1.0", ""},
        VersionCase{"next_major", "2.0.0", "2.0.0", ""},
        VersionCase{"older_minor", "0.9.99", "0.9.99", kNotNewer},
        VersionCase{"older_patch", "1.0.9", "1.0.9", kNotNewer},
        VersionCase{"two_parts", "1.1", "1.1", kInvalid},
        VersionCase{"four_parts", "1.0.10.1", "1.0.10.1", kInvalid},
        VersionCase{"prefixed", "v1.0.11", "v1.0.11", kInvalid},
        VersionCase{"negative", "1.0.-1", "1.0.-1", kInvalid},
        VersionCase{"empty", "", "", kInvalid},
        VersionCase{"empty_part", "1..11", "1..11", kInvalid},
        VersionCase{"overflow", "18446744073709551616.0.0", "18446744073709551616.0.0", kInvalid},
        VersionCase{"largest", "18446744073709551615.0.0", "18446744073709551615.0.0", ""},
        VersionCase{"spaces_around_sign_the_trimmed_text", " 1.0.11 ", "1.0.11", ""},
        VersionCase{"tab_around", "\t1.0.11\t", "1.0.11", ""},
        VersionCase{"plus_signed_with_plus", "+1.0.11", "+1.0.11", ""},
        VersionCase{"plus_signed_without_plus", "+1.0.11", "1.0.11", kMismatch},
        VersionCase{"plus_on_every_part", "+1.+0.+11", "+1.+0.+11", ""},
        VersionCase{"two_plus", "++1.0.11", "++1.0.11", kInvalid},
        // A byte outside visible ASCII makes the whole header unreadable, hence empty.
        VersionCase{"control_byte", "1.0.11\x01", "1.0.11\x01", kInvalid},
        VersionCase{"non_ascii_byte", "1.0.11\xc3\xa9", "1.0.11\xc3\xa9", kInvalid}),
    [](const auto& info) { return info.param.name; });

// A body or signature fault, and the text it gives.
struct OfferCase {
  std::string name;
  std::function<void(std::vector<std::uint8_t>& body, std::string& signature)> spoil;
  std::string refusal;
};

class OfferTest : public RunUpdateInstallerTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferTest, RefusesWithItsTextAndHandsNothingOver) {
  auto body = tiny_installer();
  std::string signature = release_key().signature_for(kContext, "1.0.11", body);
  GetParam().spoil(body, signature);
  const auto result = installer_.run(update_call(body, "1.0.11", signature));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().refusal);
  EXPECT_EQ(handoff_.calls(), 0u);
  EXPECT_FALSE(installer_.update_in_progress());
}

const std::string kNotInstaller(update::kNotAWindowsInstaller);
const std::string kIncomplete(update::kInvalidInstaller);
const std::string kBadSignature(update::kInvalidUpdateSignature);

std::string resigned(std::string_view version, const std::vector<std::uint8_t>& body) {
  return release_key().signature_for(kContext, version, body);
}

std::string with_scalars(std::string_view r_hex, std::string_view s_hex) {
  std::vector<unsigned char> bytes;
  for (const auto hex : {r_hex, s_hex}) {
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
  }
  return testing::base64_of(bytes);
}

constexpr std::string_view kOrderHex = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
constexpr std::string_view kOneHex = "0000000000000000000000000000000000000000000000000000000000000001";
constexpr std::string_view kZeroHex = "0000000000000000000000000000000000000000000000000000000000000000";

INSTANTIATE_TEST_SUITE_P(
    Offers, OfferTest,
    ::testing::Values(
        OfferCase{"body_of_63_bytes", [](auto& b, auto&) { b.resize(63); }, kNotInstaller},
        OfferCase{"no_mz", [](auto& b, auto&) { b[0] = 'Z'; }, kNotInstaller},
        OfferCase{"pe_offset_past_the_end", [](auto& b, auto&) { b[0x3C] = 0x7E; }, kIncomplete},
        OfferCase{"pe_offset_leaves_no_four_bytes", [](auto& b, auto&) { b[0x3C] = static_cast<std::uint8_t>(b.size() - 3); }, kIncomplete},
        OfferCase{"pe_offset_below_64", [](auto& b, auto&) { b[0x3C] = 0x3F; }, kIncomplete},
        OfferCase{"pe_offset_high_byte", [](auto& b, auto&) { b[0x3F] = 0x80; }, kIncomplete},
        OfferCase{"no_pe_signature", [](auto& b, auto&) { b[0x42] = 1; }, kIncomplete},
        OfferCase{"signature_missing", [](auto&, auto& s) { s.clear(); }, kBadSignature},
        OfferCase{"signature_in_der_form",
                  [](auto& b, auto& s) {
                    s = testing::base64_of(release_key().sign_der(
                        update::signed_update_message(kContext, "1.0.11", b.size(), update::sha256_hex(b))));
                  },
                  kBadSignature},
        OfferCase{"base64_without_padding", [](auto&, auto& s) { s.resize(86); }, kBadSignature},
        // The last data character may carry no bits beyond the 64 bytes.
        OfferCase{"base64_with_stray_bits", [](auto&, auto& s) { s[85] = 'B'; }, kBadSignature},
        OfferCase{"base64_not_in_the_alphabet", [](auto&, auto& s) { s[10] = '*'; }, kBadSignature},
        OfferCase{"r_zero", [](auto&, auto& s) { s = with_scalars(kZeroHex, kOneHex); }, kBadSignature},
        OfferCase{"s_equal_to_the_order", [](auto&, auto& s) { s = with_scalars(kOneHex, kOrderHex); }, kBadSignature},
        OfferCase{"signed_for_another_size", [](auto& b, auto& s) { s = resigned("1.0.11", b); b.push_back(0); }, kMismatch},
        OfferCase{"signed_for_another_digest", [](auto& b, auto& s) { s = resigned("1.0.11", b); b[100] ^= 1; }, kMismatch},
        OfferCase{"signed_for_another_version", [](auto& b, auto& s) { s = resigned("1.0.12", b); }, kMismatch},
        OfferCase{"signed_with_another_key",
                  [](auto& b, auto& s) { s = SigningKey().signature_for(kContext, "1.0.11", b); }, kMismatch},
        OfferCase{"signed_for_another_context",
                  [](auto& b, auto& s) { s = release_key().signature_for("calvora-other-ctx", "1.0.11", b); }, kMismatch}),
    [](const auto& info) { return info.param.name; });

TEST_F(RunUpdateInstallerTest, AcceptsTheSignatureWithSpacesAroundIt) {
  const auto body = tiny_installer();
  const auto result = installer_.run(update_call(body, "1.0.11", "  " + release_key().signature_for(kContext, "1.0.11", body) + "\t"));
  ASSERT_TRUE(result.ok()) << result.error();
}

TEST_F(RunUpdateInstallerTest, RefusesABodySentAsJsonBeforeAnythingElse) {
  auto call = update_call(tiny_installer(), "1.0.11", "");
  call.raw_body = false;
  EXPECT_EQ(installer_.run(call).error(), "A binary transfer is required.");
}

TEST_F(RunUpdateInstallerTest, HandsOverTheBodyUnchanged) {
  const auto body = tiny_installer("installer payload");
  ASSERT_TRUE(installer_.run(update_call(body, "1.0.11", release_key().signature_for(kContext, "1.0.11", body))).ok());
  ASSERT_EQ(handoff_.calls(), 1u);
  EXPECT_EQ(handoff_.received[0], body);
  EXPECT_TRUE(installer_.update_in_progress());
}

// An installer is large: the hand-off gets the call's own buffer, not a copy of it.
TEST_F(RunUpdateInstallerTest, HandsOverTheCallsOwnBytesWithoutACopy) {
  const auto body = tiny_installer("installer payload");
  auto call = update_call(body, "1.0.11", release_key().signature_for(kContext, "1.0.11", body));
  const std::uint8_t* const bytes = call.body.data();
  ASSERT_TRUE(installer_.run(std::move(call)).ok());
  ASSERT_EQ(handoff_.calls(), 1u);
  EXPECT_EQ(handoff_.received[0].data(), bytes);
  EXPECT_EQ(handoff_.received[0], body);
}

struct KeyCase {
  std::string name;
  std::string key;
};

class BuiltInKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BuiltInKeyTest, AnUnusableKeyRefusesEveryUpdate) {
  RecordingHandoff handoff;
  FakeExitRequest exit;
  UpdateInstaller installer(update::VerificationSettings{kInstalled, GetParam().key, kContext}, handoff.as_handoff(), exit);
  const auto body = tiny_installer();
  const auto result = installer.run(update_call(body, "1.0.11", release_key().signature_for(kContext, "1.0.11", body)));
  EXPECT_EQ(result.error(), "Invalid update key.");
  EXPECT_EQ(handoff.calls(), 0u);
}

std::string off_curve_key() {
  std::string key = release_key().public_hex();
  key[129] = key[129] == '0' ? '1' : '0';  // Y no longer matches X
  return key;
}

INSTANTIATE_TEST_SUITE_P(Keys, BuiltInKeyTest,
                         ::testing::Values(KeyCase{"empty", ""}, KeyCase{"odd_length", release_key().public_hex().substr(1)},
                                           KeyCase{"not_hex", "zz" + release_key().public_hex().substr(2)},
                                           KeyCase{"off_the_curve", off_curve_key()},
                                           KeyCase{"point_at_infinity", "00"}),
                         [](const auto& info) { return info.param.name; });

TEST(InstalledVersionTest, AMalformedOwnVersionRefusesEveryUpdate) {
  RecordingHandoff handoff;
  FakeExitRequest exit;
  const std::string key = release_key().public_hex();
  UpdateInstaller installer(update::VerificationSettings{"1.0", key, kContext}, handoff.as_handoff(), exit);
  const auto body = tiny_installer();
  EXPECT_EQ(installer.run(update_call(body, "1.0.11", release_key().signature_for(kContext, "1.0.11", body))).error(),
            "Invalid installed version.");
}

// A hand-off that waits until the test lets it finish.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  void enter_and_wait() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  bool wait_entered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kEventTimeout, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST_F(RunUpdateInstallerTest, OfTwoCallsAtOnceOneProceedsAndTheOtherIsRefusedAfterItsVerification) {
  Gate gate;
  handoff_.answer = [&gate] {
    gate.enter_and_wait();
    return Result<void>();
  };
  const auto body = tiny_installer();
  const auto signature = release_key().signature_for(kContext, "1.0.11", body);
  auto first = std::async(std::launch::async, [&] { return installer_.run(update_call(body, "1.0.11", signature)); });
  ASSERT_TRUE(gate.wait_entered());
  // Still verified first: a bad second offer gets its own text, not the busy one.
  EXPECT_EQ(installer_.run(update_call(body, "1.0.10", signature)).error(), kNotNewer);
  EXPECT_EQ(installer_.run(update_call(body, "1.0.11", signature)).error(), "An update is already in progress.");
  gate.release();
  EXPECT_TRUE(first.get().ok());
  EXPECT_EQ(handoff_.calls(), 1u);
  EXPECT_TRUE(installer_.update_in_progress());
  wait_for_exit_request();
  EXPECT_EQ(exit_.requests.load(), 1);
}

TEST_F(RunUpdateInstallerTest, AFailedHandOffReleasesTheFlagAndTheNextCallProceeds) {
  const auto body = tiny_installer();
  const auto signature = release_key().signature_for(kContext, "1.0.11", body);
  handoff_.answer = [] { return Result<void>(fail("The update helper stopped (exit code: 1). See /tmp/x")); };
  EXPECT_EQ(installer_.run(update_call(body, "1.0.11", signature)).error(),
            "The update helper stopped (exit code: 1). See /tmp/x");
  EXPECT_FALSE(installer_.update_in_progress());

  handoff_.answer = []() -> Result<void> { throw std::runtime_error("no thread"); };
  EXPECT_EQ(installer_.run(update_call(body, "1.0.11", signature)).error(), "The update hand-off failed: no thread");
  EXPECT_FALSE(installer_.update_in_progress());

  handoff_.answer = [] { return Result<void>(); };
  EXPECT_TRUE(installer_.run(update_call(body, "1.0.11", signature)).ok());
  EXPECT_EQ(handoff_.calls(), 3u);
  wait_for_exit_request();
  EXPECT_EQ(exit_.requests.load(), 1);  // only the successful hand-off ends the application
}

TEST_F(RunUpdateInstallerTest, AnswersBeforeTheExitRequest) {
  FakeExitRequest exit;
  UpdateInstaller slow_exit(update::VerificationSettings{kInstalled, public_key_, kContext}, handoff_.as_handoff(), exit,
                            kExitDelay);
  const auto body = tiny_installer();
  ASSERT_TRUE(slow_exit.run(update_call(body, "1.0.11", release_key().signature_for(kContext, "1.0.11", body))).ok());
  EXPECT_EQ(exit.requests.load(), 0);
  const auto until = std::chrono::steady_clock::now() + kEventTimeout;
  while (exit.requests.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(exit.requests.load(), 1);
}

}  // namespace
}  // namespace calvora::commands
