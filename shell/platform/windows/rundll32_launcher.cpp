#include "shell/platform/windows/rundll32_launcher.h"

#include <stdexcept>

#include "shell/platform/windows/process.h"
#include "shell/platform/windows/wide_text.h"

namespace calvora::platform::windows {

namespace {

constexpr wchar_t kLauncher[] = L"rundll32.exe";
constexpr wchar_t kHandler[] = L"url.dll,FileProtocolHandler";

}  // namespace

Result<void> Rundll32Launcher::open(std::string_view url) {
  // From the system folder by its full path: a rundll32.exe beside the shell
  // or in the working folder is never the one started.
  auto program = system_program(kLauncher);
  if (!program) return fail(program.error());
  ProcessStart start;
  start.program = std::move(program).value();
  try {
    start.arguments = {kHandler, to_wide(url)};
  } catch (const std::range_error& error) {
    return fail(error.what());
  }
  auto started = Process::start(start);
  if (!started) return fail(started.error());
  return {};  // the launcher runs on; its handle is let go here
}

}  // namespace calvora::platform::windows
