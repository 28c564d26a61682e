/*
 * Moves an installer held in memory onto the disk and hands control to a separate helper process.
 * hand_off_update finds the application folder, claims a new folder, fills it with installer,
 * config and script, and only then starts the helper, which reads them. After that it learns of
 * progress through the ready file and the helper's exit code; an early exit or a passed deadline
 * is reported with the folder's path. Nothing here deletes the folder, on failure either.
 */
#include "shell/update/update_handoff.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/foundation/new_file.h"

namespace calvora::update {

namespace {

constexpr std::string_view kNoApplicationFolder = "Application folder not found";
constexpr std::string_view kPreparationFailed = "Update preparation failed: ";
constexpr std::string_view kWritingInstallerFailed = "Writing the installer failed: ";
constexpr std::string_view kStartingFailed = "Starting the update failed: ";
constexpr std::string_view kHelperStopped = "The update helper stopped (";
constexpr std::string_view kHelperNotResponding = "The update helper is not responding. See ";
constexpr std::uint32_t kTopBit = 0x8000'0000u;

// A failed lookup reads as not ready, which merely leads to another poll.
bool is_ready(const std::filesystem::path& folder) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(folder / kReadyFileName, ignored);
}

// Goes through u8string() because string() would use the native narrow encoding, which need not be
// UTF-8.
std::string unicode_text(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Result<std::uint64_t> system_clock_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count would wrap to a huge value in the unsigned cast below.
  if (since_epoch.count() < 0) return fail("The system clock is set before 1970");
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

std::string update_folder_name(std::uint32_t process_id, std::uint64_t nanoseconds) {
  return std::string(kUpdateFolderPrefix) + std::to_string(process_id) + "-" + std::to_string(nanoseconds);
}

std::string helper_config_json(const std::filesystem::path& directory, const std::filesystem::path& installer,
                               std::uint32_t process_id) {
  // nlohmann::json keeps object members in name order; dump() refuses text
  // that is not UTF-8, which fails the hand-off task.
  const nlohmann::json config{
      {"directory", unicode_text(directory)}, {"installer", unicode_text(installer)}, {"pid", process_id}};
  return config.dump();
}

// The top bit picks out Windows status codes such as 0xC0000005, which would read as 3221225477 in
// decimal.
std::string helper_exit_status(std::uint32_t code) {
  if ((code & kTopBit) == 0) return "exit code: " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  return std::string("exit code: ") + hex;
}

Result<void> hand_off_update(std::span<const std::uint8_t> installer, platform::UpdateSystem& system,
                             const HandoffTiming& timing, const EpochClock& clock) {
  const auto executable = system.executable_path();
  if (!executable) return fail(executable.error());
  const auto directory = executable.value().parent_path();
  // A bare file name has an empty parent and a root path is its own parent; neither names an
  // application folder.
  if (directory.empty() || directory == executable.value()) return fail(std::string(kNoApplicationFolder));

  const auto now = clock();
  if (!now) return fail(now.error());
  const auto temporary = system.temporary_folder();
  if (!temporary) return fail(temporary.error());
  const auto folder = temporary.value() / update_folder_name(system.process_id(), now.value());

  // One create, never recursive: an existing folder of that name is a failure.
  std::error_code error;
  // create_directory returns false without setting an error when the folder already exists, so the
  // reason is filled in here.
  if (!std::filesystem::create_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return fail(std::string(kPreparationFailed) + error.message());
  }

  const auto installer_path = folder / kInstallerFileName;
  if (auto written = write_new_file(installer_path, installer); !written) {
    return fail(std::string(kWritingInstallerFailed) + written.error());
  }
  const std::string config = helper_config_json(directory, installer_path, system.process_id());
  if (auto written = write_new_file(folder / kConfigFileName, config); !written) return written;
  const auto script = system.helper_script();
  const auto script_path = folder / script.file_name;
  if (auto written = write_new_file(script_path, script.text); !written) return written;

  auto started = system.start_helper(script_path, folder);
  if (!started) return fail(std::string(kStartingFailed) + started.error());
  auto& helper = *started.value();

  const auto polling_since = std::chrono::steady_clock::now();
  for (;;) {
    const auto ended = helper.exit_code();
    if (!ended) return fail(ended.error());
    // The exit is tested before the ready file, so a helper that has already ended counts as
    // stopped, even with code 0 or after writing ready.
    if (ended.value()) {
      return fail(std::string(kHelperStopped) + helper_exit_status(*ended.value()) + "). See " + folder.string());
    }
    if (is_ready(folder)) return {};
    // The steady clock keeps the deadline unaffected by changes to the system time. Readiness was
    // tested just before, so even a zero deadline gets one look.
    if (std::chrono::steady_clock::now() - polling_since >= timing.readiness_deadline) {
      helper.terminate();
      return fail(std::string(kHelperNotResponding) + folder.string());
    }
    std::this_thread::sleep_for(timing.poll_interval);
  }
}

}  // namespace calvora::update
