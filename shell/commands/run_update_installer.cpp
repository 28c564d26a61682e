#include "shell/commands/run_update_installer.h"

#include <string>

namespace calvora::commands {

Result<nlohmann::json> run_update_installer(const bridge::CommandCall&) {
  return fail(std::string(kUpdateInstallerNotAvailable));
}

}  // namespace calvora::commands
