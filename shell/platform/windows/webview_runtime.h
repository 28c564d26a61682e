// Finding WebView2: its loader beside the executable and an installed
// runtime, and what the user is told when the runtime is missing.
#pragma once

#include <windows.h>

#include <string_view>

#include "shell/foundation/result.h"
#include "shell/platform/windows/webview2_interfaces.h"

namespace calvora::platform::windows {

// Shown when the WebView2 Runtime cannot be found.
inline constexpr std::wstring_view kRuntimeMissingMessage =
    L"Calvora Reseller could not find the Microsoft Edge WebView2 Runtime, which it needs to show its window.\r\n\r\n"
    L"Get it from https://developer.microsoft.com/microsoft-edge/webview2/ (the Evergreen Runtime), install it, "
    L"then start Calvora Reseller again.";

// The loader's entry points, or why the runtime cannot be used.
struct WebViewLoader {
  HMODULE module = nullptr;
  wv2::CreateEnvironmentWithOptions create_environment = nullptr;
};
// WebView2Loader.dll beside the executable and an installed runtime; the
// failure text says which is missing.
Result<WebViewLoader> find_webview_runtime();

}  // namespace calvora::platform::windows
