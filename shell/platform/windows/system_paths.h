// What Windows tells about the running shell: its executable's path and the
// user's temporary folder.
#pragma once

#include <filesystem>

#include "shell/foundation/result.h"

namespace calvora::platform::windows {

// GetModuleFileNameW of the process's executable, for paths of any length.
Result<std::filesystem::path> executable_path();
// GetTempPathW (TMP, TEMP, USERPROFILE, then the Windows folder), without
// the final backslash.
Result<std::filesystem::path> temporary_folder();

}  // namespace calvora::platform::windows
