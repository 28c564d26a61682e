// Writing a file that must not exist yet: the one way the shell creates a
// file of its own (saved documents go through a temporary one; the update
// hand-off writes the installer and the helper's files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora {

// Creates `path` (failing when it exists) and writes every byte; on failure
// the system's error text. A partly written file is left for the caller.
Result<void> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Result<void> write_new_file(const std::filesystem::path& path, std::string_view text);

}  // namespace calvora
