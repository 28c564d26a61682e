// The file name that save_document suggests in the save dialog.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calvora::commands {

inline constexpr std::size_t kMaxFileNameLength = 120;

// Keeps only ASCII letters, digits, "-", "_" and "." (every other character,
// including each byte of a non-ASCII one, is dropped, not replaced) and stops
// at kMaxFileNameLength kept characters. May return "".
std::string filter_file_name(std::string_view name);

}  // namespace calvora::commands
