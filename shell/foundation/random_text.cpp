/*
 * Turns bytes from the platform's secure generator into lower-case hex text; zero bytes give an
 * empty string.
 */
#include "shell/foundation/random_text.h"

#include <vector>

#include "shell/platform/secure_random.h"

namespace calvora {

std::string random_hex(std::size_t byte_count) {
  std::vector<unsigned char> random(byte_count);
  platform::fill_secure_random(random);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(byte_count * 2);
  for (unsigned char byte : random) {
    // High half first, so byte 0x3f becomes "3f".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0f];
  }
  return hex;
}

}  // namespace calvora
