/*
 * Compares two secrets without revealing through timing where they differ; only a length mismatch
 * returns early.
 */
#include "shell/platform/secure_compare.h"

#include <openssl/crypto.h>

namespace calvora::platform {

bool same_secret(std::string_view given, std::string_view expected) {
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace calvora::platform
