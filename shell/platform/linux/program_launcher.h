// Hands a link to one given executable, started with the link as its only
// argument (argv, no command interpreter). The shell journeys put a recording
// program in place of the system's browser this way.
#pragma once

#include <string>
#include <string_view>

#include "shell/platform/platform.h"

namespace calvora::platform::linux_gtk {

class ProgramLauncher final : public BrowserLauncher {
 public:
  explicit ProgramLauncher(std::string program);
  Result<void> open(std::string_view url) override;

 private:
  std::string program_;
};

}  // namespace calvora::platform::linux_gtk
