// The native command table of this build, with each command's platform
// services.
#pragma once

#include <string>

#include "shell/bridge/command_table.h"
#include "shell/platform/platform.h"

namespace calvora::app {

// Registers exactly save_document (worker), open_external (main thread) and
// run_update_installer (worker). The dialog and launcher must outlive the table.
bridge::CommandTable build_command_table(platform::SaveDialog& dialog, platform::BrowserLauncher& launcher,
                                         std::string backend_url);

}  // namespace calvora::app
