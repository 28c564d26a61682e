// The platform seam, part one: the services the commands need from the
// operating system. Portable code depends on the headers of shell/platform/
// only (this one, host.h, secure_random.h); the Linux implementation (GTK3 +
// WebKitGTK) is in platform/linux/, the Windows one (Win32 + WebView2) in
// platform/windows/, picked by CMake.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::platform {

// The operating system's save-file dialog. Called from a worker thread; it
// blocks that thread (never the window's event loop) until the user closes
// the dialog. nullopt when the user cancels.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual std::optional<std::string> ask_save_path(std::string_view suggested_name) = 0;
};

// Hands a link to the system's default handler (the default browser) as one
// argument, never through a command interpreter. Returns at once; fails with
// the system's error text when the handler cannot be started.
class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;
  virtual Result<void> open(std::string_view url) = 0;
};

// Ends the event loop with exit code 0 (used after an update hand-off). Safe
// from any thread; when the loop cannot be reached the process cleans up and
// exits with code 0 itself.
class ExitRequest {
 public:
  virtual ~ExitRequest() = default;
  virtual void request_exit() = 0;
};

}  // namespace calvora::platform
