// The release signature of an update: ECDSA over P-256 with SHA-256, in the
// fixed-size form (r then s, 32 bytes each, big-endian) carried as 88
// characters of padded base64, over the signed update message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/foundation/result.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace calvora::update {

inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr std::size_t kSignatureBase64Chars = 88;
inline constexpr std::size_t kSha256HexDigits = 64;

inline constexpr std::string_view kInvalidUpdateKey = "Invalid update key.";
inline constexpr std::string_view kInvalidUpdateSignature = "Invalid update signature.";
inline constexpr std::string_view kSignatureMismatch = "The update signature does not match: installation refused.";

struct KeyRelease {
  void operator()(EVP_PKEY* key) const;
};
using UpdateKey = std::unique_ptr<EVP_PKEY, KeyRelease>;

using FixedSignature = std::array<std::uint8_t, kSignatureBytes>;

// The verifying key from its SEC1 text (hex, trimmed): a point on P-256.
Result<UpdateKey> decode_update_key(std::string_view hex);

// The header's text, trimmed: canonical padded base64 of 64 bytes whose r and
// s both lie in [1, n-1]. DER signatures and unpadded text are refused.
Result<FixedSignature> decode_update_signature(std::string_view base64);

// The fixed-size form as the header carries it (88 characters).
std::string encode_update_signature(const FixedSignature& signature);

// SHA-256 as 64 lower-case hex digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// The four lines joined by line feeds, without a final one: context tag,
// version text as sent (trimmed), size in decimal, digest in lower-case hex.
std::string signed_update_message(std::string_view context, std::string_view version_text, std::uint64_t size,
                                  std::string_view sha256);

// True when signature verifies over message (hashed with SHA-256) with key.
bool verify_update_signature(EVP_PKEY* key, const FixedSignature& signature, std::string_view message);

}  // namespace calvora::update
