// The options of the WebView2 environment, an object of our own: the target
// runtime version and the registration of the shell's own scheme
// ("calvora", secure, with a host, usable from its own origin only).
#pragma once

#include <string>

#include "shell/platform/windows/webview2_interfaces.h"

namespace calvora::platform::windows {

// Both with one reference that the caller owns.
wv2::ICoreWebView2EnvironmentOptions* make_environment_options(const std::wstring& scheme,
                                                               const std::wstring& origin);

}  // namespace calvora::platform::windows
