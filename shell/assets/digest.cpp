#include "shell/assets/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace calvora::assets {

Sha256 sha256(std::span<const unsigned char> bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // Only a broken OpenSSL installation gets here; serving unchecked data is not an option.
    throw std::runtime_error("SHA-256 is not available");
  }
  return digest;
}

}  // namespace calvora::assets
