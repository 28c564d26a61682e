/*
 * Measures, hashes and verifies passwords through libsodium. Hashing and verifying each make sure
 * the library is initialised before they use it, and the decoy comes from the same hashing as real
 * passwords, so verifying against it costs the same work.
 */
#include "backend/auth/password.h"

#include <mutex>
#include <stdexcept>

#include <sodium.h>

#include "backend/crypto/crypto.h"

namespace calvora::auth {

namespace {

void ensure_sodium() {
  static std::once_flag once;
  // If the initialisation throws, call_once leaves the flag unset and the next call tries again.
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  });
}

}  // namespace

bool password_long_enough(std::string_view password) {
  std::size_t characters = 0;
  for (unsigned char c : password) {
    // UTF-8 continuation bytes have the form 10xxxxxx. "é" is C3 A9: C3 counts, A9 masks to 0x80
    // and doesn't.
    if ((c & 0xC0) != 0x80) ++characters;  // count lead bytes only
  }
  return characters >= kMinPasswordCharacters;
}

std::string hash_password(std::string_view password) {
  ensure_sodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return hash;
}

bool verify_password(std::string_view stored_hash, std::string_view password) {
  ensure_sodium();
  const std::string hash(stored_hash);  // sodium wants a terminated string
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& decoy_password_hash() {
  // Created on first use, which costs one full hash; later calls return the same text.
  static const std::string decoy = hash_password(crypto::random_hex(16));
  return decoy;
}

}  // namespace calvora::auth
