/*
 * Gives the update code its Windows side: where the shell runs, its process id, the text of the
 * helper script, and a way to start that script in PowerShell. start_helper builds a ProcessStart
 * from the configured program or the system's PowerShell, adds the argument list ending in the
 * script's path, and wraps the started Process in an object through which the caller can poll or
 * end it. Failures on the way come back as the Result's error.
 */
#include "shell/platform/windows/update_system.h"

#include <windows.h>

#include "build_settings.h"
#include "shell/platform/windows/process.h"
#include "shell/platform/windows/system_paths.h"
#include "shell/platform/windows/wide_text.h"
#include "shell/update/helper_scripts.h"

namespace calvora::platform::windows {

namespace {

constexpr wchar_t kPowerShell[] = L"WindowsPowerShell\\v1.0\\powershell.exe";
// The exit code a helper gets when terminate() ends it.
constexpr std::uint32_t kForcedEndCode = 1;

// Owns the Process of a started helper and adapts it to the interface the update code holds, so
// Windows types stay out of that code.
class WindowsHelperProcess final : public UpdateHelperProcess {
 public:
  explicit WindowsHelperProcess(Process process) : process_(std::move(process)) {}

  Result<std::optional<std::uint32_t>> exit_code() override { return process_.exit_code(); }
  void terminate() override { process_.terminate(kForcedEndCode); }

 private:
  Process process_;
};

}  // namespace

std::vector<std::wstring> powershell_arguments(const std::filesystem::path& script) {
  std::vector<std::wstring> arguments;
  for (const auto argument : update::kPowerShellArguments) arguments.push_back(to_wide(argument));
  // The helper is started with another working folder, against which a relative script path would
  // be resolved. It is made absolute here, against the shell's own current folder.
  arguments.push_back(std::filesystem::absolute(script).native());
  return arguments;
}

// The windows:: qualifier is needed: inside the class the bare name finds this method and would
// call itself without end.
Result<std::filesystem::path> WindowsUpdateSystem::executable_path() { return windows::executable_path(); }

Result<std::filesystem::path> WindowsUpdateSystem::temporary_folder() { return windows::temporary_folder(); }

std::uint32_t WindowsUpdateSystem::process_id() { return GetCurrentProcessId(); }

HelperScript WindowsUpdateSystem::helper_script() {
  return HelperScript{std::string(update::kPowerShellScriptName), update::install_ps1_text(settings::kMakerSiteUrl)};
}

Result<std::unique_ptr<UpdateHelperProcess>> WindowsUpdateSystem::start_helper(const std::filesystem::path& script,
                                                                               const std::filesystem::path& folder) {
  ProcessStart start;
  if (program_.program.empty()) {
    // By its full path: a powershell.exe in the update folder or beside the
    // shell is never the one started.
    auto powershell = system_program(kPowerShell);
    if (!powershell) return fail(powershell.error());
    start.program = std::move(powershell).value();
  } else {
    start.program = program_.program;
  }
  // Copied, not moved: program_ must stay intact for a later start. The leading arguments come
  // before the fixed list, so a replacement program sees its own first.
  start.arguments = program_.leading;
  for (auto& argument : powershell_arguments(script)) start.arguments.push_back(std::move(argument));
  start.working_folder = folder;
  auto started = Process::start(start);
  if (!started) return fail(started.error());
  // The process moves into the wrapper, which from here on is its sole owner and passes to the
  // caller.
  return std::unique_ptr<UpdateHelperProcess>(std::make_unique<WindowsHelperProcess>(std::move(started).value()));
}

}  // namespace calvora::platform::windows

namespace calvora::platform {

// One shared instance, built with the default HelperProgram on the first call; later calls return
// the same object, so callers must not delete it.
UpdateSystem& system_update_helper() {
  static windows::WindowsUpdateSystem system;
  return system;
}

}  // namespace calvora::platform
