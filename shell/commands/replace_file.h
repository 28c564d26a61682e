// Writing a whole file so that a reader sees either the old content or the
// new one, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "shell/foundation/result.h"

namespace calvora::commands {

// Creates or replaces `target` with `bytes`: the bytes go to a temporary file
// in the same folder, which is then renamed over the target. On failure the
// temporary file is removed, the target is untouched, and the failure text is
// the system's error text (e.g. "Permission denied").
Result<void> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace calvora::commands
