// The CRC-32 (zlib's, the checksum of gzip, PNG and ZIP) of a byte string: the
// embedder stores it for every page file and the shell checks the decoded
// bytes against it, since a Brotli stream carries no checksum of its own.
#pragma once

#include <cstdint>
#include <span>

namespace calvora::assets {

std::uint32_t crc32_of(std::span<const unsigned char> bytes);

}  // namespace calvora::assets
