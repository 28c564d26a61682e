// The exit request on Windows: a message to the main window's thread that
// ends its message loop with exit code 0; when no loop can take it, the
// clean-up runs here and the process ends with exit code 0.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "shell/platform/platform.h"

namespace calvora::platform::windows {

// The message the window procedure answers with DestroyWindow.
inline constexpr UINT kExitMessage = WM_APP + 1;

class WindowExit final : public ExitRequest {
 public:
  explicit WindowExit(std::function<void()> clean_up) : clean_up_(std::move(clean_up)) {}

  // The window whose loop is running, or nullptr once it has ended.
  void set_window(HWND window) { window_.store(window); }

  void request_exit() override;

 private:
  std::function<void()> clean_up_;
  std::atomic<HWND> window_{nullptr};
};

}  // namespace calvora::platform::windows
