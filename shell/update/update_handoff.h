// The update hand-off: writes the verified installer, config.json and the
// platform's helper script into a fresh folder in the user's temporary
// folder, starts the detached helper and waits until it says it is ready.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/foundation/result.h"
#include "shell/platform/update_helper.h"

namespace calvora::update {

inline constexpr std::string_view kUpdateFolderPrefix = "Calvora-Reseller-update-";
inline constexpr std::string_view kInstallerFileName = "Calvora-Reseller-Setup.exe";
inline constexpr std::string_view kConfigFileName = "config.json";
inline constexpr std::string_view kReadyFileName = "ready";
inline constexpr std::string_view kLogFileName = "update.log";

inline constexpr std::chrono::milliseconds kReadinessDeadline{15'000};
inline constexpr std::chrono::milliseconds kReadinessPollInterval{100};

struct HandoffTiming {
  std::chrono::milliseconds readiness_deadline = kReadinessDeadline;
  std::chrono::milliseconds poll_interval = kReadinessPollInterval;
};

// Nanoseconds since the Unix epoch, or the clock's error text.
using EpochClock = std::function<Result<std::uint64_t>()>;
Result<std::uint64_t> system_clock_nanoseconds();

// Nothing on success (the helper runs on), else the text of the failed step.
// Throws when a path has no Unicode form for config.json.
Result<void> hand_off_update(std::span<const std::uint8_t> installer, platform::UpdateSystem& system,
                             const HandoffTiming& timing = {}, const EpochClock& clock = system_clock_nanoseconds);

// "Calvora-Reseller-update-<pid>-<nanoseconds>".
std::string update_folder_name(std::uint32_t process_id, std::uint64_t nanoseconds);

// One compact object, members in name order: directory, installer, pid.
std::string helper_config_json(const std::filesystem::path& directory, const std::filesystem::path& installer,
                               std::uint32_t process_id);

// "exit code: 1"; a code with its top bit set in hexadecimal ("exit code: 0xC0000005").
std::string helper_exit_status(std::uint32_t code);

}  // namespace calvora::update
