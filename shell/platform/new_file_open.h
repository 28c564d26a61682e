// Opening a file that must not exist yet, for writing in binary mode: fopen's
// "wbx" on Linux (platform/linux/), CreateFileW with CREATE_NEW on Windows
// (platform/windows/), where paths are UTF-16. A leaf that needs nothing.
#pragma once

#include <cstdio>
#include <filesystem>

#include "shell/foundation/result.h"

namespace calvora::platform {

// The open stream (the caller closes it), or the system's error text; fails
// when something already stands at `path`.
Result<std::FILE*> open_new_file(const std::filesystem::path& path);

}  // namespace calvora::platform
