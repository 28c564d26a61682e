/*
 * Refuses a downloaded body that lacks the two magic values of a Windows executable, reading the
 * PE header's position from the body itself.
 */
#include "shell/update/installer_format.h"

#include <array>
#include <string>

namespace calvora::update {

namespace {

constexpr std::array<std::uint8_t, 2> kDosMagic{0x4D, 0x5A};               // "MZ"
constexpr std::array<std::uint8_t, 4> kPeSignature{0x50, 0x45, 0x00, 0x00};  // "PE\0\0"

}  // namespace

Result<void> check_windows_executable(std::span<const std::uint8_t> body) {
  if (body.size() < kMinimumInstallerBytes || body[0] != kDosMagic[0] || body[1] != kDosMagic[1]) {
    return fail(std::string(kNotAWindowsInstaller));
  }
  // Assembled in 64 bits so that neither the shifts nor the later addition can overflow. Bytes 80
  // 00 00 00 give offset 128, and the body must then hold at least 128 + 4 = 132 bytes.
  const std::uint64_t offset = std::uint64_t{body[kPeOffsetField]} | std::uint64_t{body[kPeOffsetField + 1]} << 8 |
                               std::uint64_t{body[kPeOffsetField + 2]} << 16 |
                               std::uint64_t{body[kPeOffsetField + 3]} << 24;
  if (offset < kMinimumInstallerBytes || offset + kPeSignature.size() > body.size()) {
    return fail(std::string(kInvalidInstaller));
  }
  for (std::size_t i = 0; i < kPeSignature.size(); ++i) {
    if (body[offset + i] != kPeSignature[i]) return fail(std::string(kInvalidInstaller));
  }
  return {};
}

}  // namespace calvora::update
