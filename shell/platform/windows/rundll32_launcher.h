// The browser launcher: rundll32.exe from the system folder with the two
// arguments "url.dll,FileProtocolHandler" and the link, so that the default
// handler (the default browser) opens it. No command interpreter is used and
// the launcher is not waited for.
#pragma once

#include "shell/platform/platform.h"

namespace calvora::platform::windows {

class Rundll32Launcher final : public BrowserLauncher {
 public:
  Result<void> open(std::string_view url) override;
};

}  // namespace calvora::platform::windows
