// The run_update_installer command: hands a downloaded, verified update
// installer over. Not available in this build yet: it always fails.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/foundation/result.h"
#include "shell/bridge/command_table.h"

namespace calvora::commands {

inline constexpr std::string_view kUpdateInstallerNotAvailable = "not available";

Result<nlohmann::json> run_update_installer(const bridge::CommandCall& call);

}  // namespace calvora::commands
