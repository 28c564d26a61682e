// The shape of a Windows executable, as far as the shell checks it before the
// signature: the "MZ" header and the "PE\0\0" signature it points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::update {

inline constexpr std::size_t kMinimumInstallerBytes = 64;
// Where the DOS header keeps the offset of the PE header (32-bit little-endian).
inline constexpr std::size_t kPeOffsetField = 0x3C;

inline constexpr std::string_view kNotAWindowsInstaller = "The downloaded file is not a Windows installer.";
inline constexpr std::string_view kInvalidInstaller = "The downloaded installer is invalid or incomplete.";

Result<void> check_windows_executable(std::span<const std::uint8_t> body);

}  // namespace calvora::update
