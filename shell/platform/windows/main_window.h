// The main window: 1380 x 900 logical pixels, at least 1000 x 720, centred on
// the screen it opens on, with the dark title bar and frame of the system
// (DWMWA_USE_IMMERSIVE_DARK_MODE). Its messages go to the host's handler.
#pragma once

#include <windows.h>

#include <functional>

#include "shell/foundation/result.h"

namespace calvora::platform::windows {

// Answers a message; nullopt-like: return false to let the default handling run.
using WindowMessages = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

// Creates and shows the window; `messages` must outlive it.
Result<HWND> create_main_window(WindowMessages* messages);

// Applies the dark frame (also after a theme change).
void apply_dark_frame(HWND window);

}  // namespace calvora::platform::windows
