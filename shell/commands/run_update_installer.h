// The run_update_installer command: takes a downloaded installer as the raw
// body with its version and signature headers, verifies it, lets one update
// proceed at a time, hands it to the update helper on a thread for blocking
// work and, once the helper is ready, ends the application 500 ms after
// answering the page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/command_table.h"
#include "shell/foundation/result.h"
#include "shell/platform/platform.h"
#include "shell/update/update_verification.h"

namespace calvora::commands {

inline constexpr std::string_view kVersionHeader = "x-update-version";
inline constexpr std::string_view kSignatureHeader = "x-update-signature";
inline constexpr std::string_view kUpdateInProgress = "An update is already in progress.";
inline constexpr std::string_view kHandoffTaskFailed = "The update hand-off failed: ";
inline constexpr std::chrono::milliseconds kExitDelay{500};

// Gets the installer's bytes; nothing on success, else the text.
using UpdateHandoff = std::function<Result<void>(std::vector<std::uint8_t> installer)>;

class UpdateInstaller {
 public:
  // exit must outlive every call; it is used from a thread of its own.
  UpdateInstaller(update::VerificationSettings settings, UpdateHandoff handoff, platform::ExitRequest& exit,
                  std::chrono::milliseconds exit_delay = kExitDelay);

  // The installer moves on to the hand-off: the call's body is not copied.
  Result<nlohmann::json> run(bridge::CommandCall call);

  bool update_in_progress() const { return update_in_progress_.load(); }

 private:
  update::VerificationSettings settings_;
  UpdateHandoff handoff_;
  platform::ExitRequest& exit_;
  std::chrono::milliseconds exit_delay_;
  // The only state the shell's threads share.
  std::atomic<bool> update_in_progress_{false};
};

}  // namespace calvora::commands
