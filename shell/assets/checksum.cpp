/*
 * Computes zlib's CRC-32; the inner call with Z_NULL supplies the starting value.
 */
#include "shell/assets/checksum.h"

#include <zlib.h>

namespace calvora::assets {

std::uint32_t crc32_of(std::span<const unsigned char> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), bytes.data(), bytes.size()));
}

}  // namespace calvora::assets
