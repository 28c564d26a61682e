/*
 * Registers the window class, creates the window in the middle of the work area and forwards its
 * messages to the caller's WindowMessages function. The pointer to that function travels through
 * CreateWindowExW into the window's user data, where window_procedure finds it for each later
 * message. The size limits and the dark frame are handled here first; whatever the function does
 * not answer goes to DefWindowProcW.
 */
#include "shell/platform/windows/main_window.h"

#include <dwmapi.h>

#include <string>

#include "shell/foundation/identity.h"
#include "shell/platform/windows/wide_text.h"

namespace calvora::platform::windows {

namespace {

constexpr wchar_t kClassName[] = L"CalvoraResellerMainWindow";
constexpr DWORD kDarkModeAttribute = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later)
constexpr UINT kDefaultDpi = 96;

// Converts logical pixels to device pixels, rounded to the nearest: 1000 at 120 dpi gives 1000 *
// 120 / 96 = 1250, and at 96 dpi stays 1000.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), static_cast<int>(kDefaultDpi)); }

UINT window_dpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up at run time, once, because older Windows versions lack GetDpiForWindow and a direct
  // import would keep the program from loading there. Without it, or when it returns 0, the scale
  // is taken as 96 dpi.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = get_dpi != nullptr && window != nullptr ? get_dpi(window) : 0;
  return dpi != 0 ? dpi : kDefaultDpi;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE carries the last argument of CreateWindowExW. Messages sent before it find null
  // user data and take the default handling below.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Needs no user data, as this message can come before WM_NCCREATE. The limits count the whole
  // window while the minimum is meant for the client area, so the frame is added; left and top
  // turn negative, hence the subtractions.
  if (message == WM_GETMINMAXINFO) {
    auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
    const UINT dpi = window_dpi(window);
    RECT frame{0, 0, scaled(window::kMinWidth, dpi), scaled(window::kMinHeight, dpi)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    limits->ptMinTrackSize = POINT{frame.right - frame.left, frame.bottom - frame.top};
    return 0;
  }
  if (message == WM_SETTINGCHANGE || message == WM_THEMECHANGED) apply_dark_frame(window);
  auto* messages = reinterpret_cast<WindowMessages*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (messages != nullptr && *messages && (*messages)(window, message, wparam, lparam, result)) return result;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void apply_dark_frame(HWND window) {
  const BOOL dark = TRUE;
  DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark);
}

Result<HWND> create_main_window(WindowMessages* messages) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kClassName;
  // A class left registered by an earlier call in this process is used again instead of failing.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(last_error_text());
  }

  // Centred on the screen that holds the cursor, sized for its scale.
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor);
  HDC screen = GetDC(nullptr);
  const UINT dpi = screen != nullptr ? static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX)) : kDefaultDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  RECT frame{0, 0, scaled(window::kWidth, dpi), scaled(window::kHeight, dpi)};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const RECT& work = monitor.rcWork;
  // The work area leaves out the taskbar and may not start at 0. With left 1920, width 1920 and a
  // window 1400 wide, x is 1920 + 520 / 2 = 2180; a window wider than the area sticks out evenly
  // on both sides.
  const int x = work.left + ((work.right - work.left) - width) / 2;
  const int y = work.top + ((work.bottom - work.top) - height) / 2;

  const std::wstring title = to_wide(window::kTitle);
  // The window procedure already runs during this call, so messages must be ready to be called by
  // now.
  HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                                nullptr, instance, messages);
  if (window == nullptr) return fail(last_error_text());
  apply_dark_frame(window);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  SetForegroundWindow(window);
  return window;
}

}  // namespace calvora::platform::windows
