// Packing page files for the shell: Brotli at the highest quality, the
// CRC-32 of the plain bytes, and the C++ source of the embedded table
// (calvora::assets::embedded_assets(), see shell/assets/embedded_asset.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::embed {

struct PackedAsset {
  std::string path;                      // relative path at the shell's origin
  std::vector<unsigned char> compressed;  // Brotli stream
  std::size_t plain_size = 0;
  std::uint32_t crc32 = 0;                // of the plain bytes
};

// Throws std::invalid_argument unless `path` is a plain relative path made of
// ASCII letters, digits, ".", "_", "-" and "/" separators, without "..".
void check_asset_path(std::string_view path);

// Throws std::runtime_error when the encoder fails.
PackedAsset pack_asset(std::string path, std::span<const unsigned char> plain);

// The whole generated source file. Throws std::invalid_argument for an empty
// list or a path given twice.
std::string render_asset_table(std::span<const PackedAsset> assets);

}  // namespace calvora::embed
