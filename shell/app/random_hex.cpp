/*
 * Turns bytes from OpenSSL's random generator into hex text, two digits per byte, and throws if
 * the generator fails.
 */
#include "shell/app/random_hex.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace calvora::app {

std::string random_hex(std::size_t byte_count) {
  // RAND_bytes takes its length as an int, so a larger count would not survive the cast below.
  if (byte_count > INT_MAX) throw std::invalid_argument("random_hex: too many bytes");
  std::vector<unsigned char> random(byte_count);
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    throw std::runtime_error("the system has no usable random source");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(byte_count * 2);
  for (unsigned char byte : random) {
    // High half first: 0xA7 becomes "a7".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0f];
  }
  return hex;
}

}  // namespace calvora::app
