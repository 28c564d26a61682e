#include "shell/assets/brotli_decode.h"

#include <brotli/decode.h>

#include <cstdint>
#include <string>

namespace calvora::assets {

Result<std::string> brotli_decode(std::span<const unsigned char> compressed, std::size_t plain_size) {
  std::string plain(plain_size, '\0');
  std::size_t decoded_size = plain.size();
  // One shot: the output buffer is exactly the recorded size, so a stream that
  // would decode to more is refused by the decoder itself.
  const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return fail("The compressed data is damaged");
  if (decoded_size != plain_size) {
    return fail("The compressed data decodes to " + std::to_string(decoded_size) + " bytes instead of " +
                std::to_string(plain_size));
  }
  return plain;
}

}  // namespace calvora::assets
