/*
 * Prefers the window's message loop; without a window, or if posting fails, exits directly.
 */
#include "shell/platform/windows/window_exit.h"

namespace calvora::platform::windows {

void WindowExit::request_exit() {
  const HWND window = window_.load();
  if (window != nullptr && PostMessageW(window, kExitMessage, 0, 0)) return;
  if (clean_up_) clean_up_();
  ExitProcess(0);
}

}  // namespace calvora::platform::windows
