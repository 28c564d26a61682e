// SHA-256 of a byte string (OpenSSL), to check embedded files after decoding.
#pragma once

#include <array>
#include <span>

namespace calvora::assets {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::span<const unsigned char> bytes);

}  // namespace calvora::assets
