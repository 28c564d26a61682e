// One page file compiled into the executable, Brotli-compressed. The table is
// generated at build time by tools/embed (embedded_assets.cpp in the build tree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace calvora::assets {

struct EmbeddedAsset {
  std::string_view path;                 // relative path at the shell's origin, e.g. "fonts/inter.css"
  const unsigned char* compressed;       // Brotli stream (RFC 7932)
  std::size_t compressed_size;
  std::size_t plain_size;
  std::uint32_t crc32;                   // of the plain bytes: Brotli itself carries no checksum
};

// Defined by the generated embedded_assets.cpp.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace calvora::assets
