// Decompression of one embedded Brotli stream whose plain size is known.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "shell/foundation/result.h"

namespace calvora::assets {

// Fails when the stream is damaged or does not decode to exactly plain_size
// bytes. Brotli has no checksum: a success still needs the checksum check.
Result<std::string> brotli_decode(std::span<const unsigned char> compressed, std::size_t plain_size);

}  // namespace calvora::assets
