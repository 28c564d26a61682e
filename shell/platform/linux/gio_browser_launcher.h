// Opens a link with the desktop's default handler for its scheme (GIO), which
// runs the handler's desktop entry itself: the link is one argument and no
// command interpreter ever sees it.
#pragma once

#include <string_view>

#include "shell/platform/platform.h"

namespace calvora::platform::linux_gtk {

class GioBrowserLauncher final : public BrowserLauncher {
 public:
  Result<void> open(std::string_view url) override;
};

}  // namespace calvora::platform::linux_gtk
