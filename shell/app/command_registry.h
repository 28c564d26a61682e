// The native command table of this build, with each command's platform
// services.
#pragma once

#include <string>

#include "shell/bridge/command_table.h"
#include "shell/platform/platform.h"
#include "shell/platform/update_helper.h"
#include "shell/update/update_verification.h"

namespace calvora::app {

// The platform services the commands use; each must outlive the table.
struct CommandServices {
  platform::SaveDialog& dialog;
  platform::BrowserLauncher& launcher;
  platform::ExitRequest& exit;
  platform::UpdateSystem& update;
};

// The verification settings of this build: version 1.0.10, the update
// public key and context tag.
update::VerificationSettings build_verification_settings();

// Registers exactly save_document (worker), open_external (main thread) and
// run_update_installer (worker, its hand-off on a thread of its own).
bridge::CommandTable build_command_table(const CommandServices& services, std::string backend_url,
                                         const update::VerificationSettings& verification = build_verification_settings());

}  // namespace calvora::app
