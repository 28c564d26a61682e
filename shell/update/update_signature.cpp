/*
 * Turns the text forms of a key and a signature into checked values and verifies the signature
 * with OpenSSL over a message that binds a file's digest to its version and size. A caller decodes
 * key and signature, builds the message with signed_update_message from the output of sha256_hex,
 * and passes all three to verify_update_signature. Malformed key or signature text comes back as a
 * failed Result, a mismatch as false, and a failing digest throws.
 */
#include "shell/update/update_signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "shell/update/update_version.h"

namespace calvora::update {

namespace {

constexpr std::size_t kScalarBytes = 32;
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kCurveName = "prime256v1";

struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BnFree>;

// The order n of P-256 (FIPS 186-4, D.1.2.3).
const BIGNUM* group_order() {
  // Built once on first use and kept for the life of the process; BN_hex2bn allocates the number
  // because n starts as null.
  static const BIGNUM* order = [] {
    BIGNUM* n = nullptr;
    BN_hex2bn(&n, "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    return n;
  }();
  return order;
}

// An empty text gives an empty vector, not nullopt, so the caller tests for it separately. Letters
// of either case are accepted: "4a" and "4A" both give 4 << 4 | 10 = 74.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

// ECDSA allows r and s only from 1 to n-1. Exactly kScalarBytes big-endian bytes are read, and a
// failed allocation counts as out of range.
bool scalar_in_range(const std::uint8_t* bytes) {
  const Bignum value(BN_bin2bn(bytes, kScalarBytes, nullptr));
  return value && !BN_is_zero(value.get()) && BN_cmp(value.get(), group_order()) < 0;
}

// 88 characters: 86 of the alphabet and "==", the last data character
// carrying no stray bits (the canonical form).
bool is_canonical_signature_base64(std::string_view text) {
  if (text.size() != kSignatureBase64Chars || !text.ends_with("==")) return false;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (kBase64Alphabet.find(text[i]) == std::string_view::npos) return false;
  }
  // 86 characters carry 516 bits for the 512 of the signature, so the last one has 4 spare low
  // bits. They are zero just when its index is a multiple of 16, which leaves A, Q, g and w;
  // otherwise several texts would decode to the same bytes.
  return kBase64Alphabet.find(text[text.size() - 3]) % 16 == 0;
}

}  // namespace

void KeyRelease::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

Result<UpdateKey> decode_update_key(std::string_view hex) {
  const auto point = decode_hex(trim_whitespace(hex));
  if (!point || point->empty()) return fail(std::string(kInvalidUpdateKey));

  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  // The builder refers to the pushed buffers until OSSL_PARAM_BLD_to_param copies them, so point
  // must outlive that call.
  if (build != nullptr &&
      OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, kCurveName, 0) == 1 &&
      OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point->data(), point->size()) == 1) {
    params = OSSL_PARAM_BLD_to_param(build);
  }
  OSSL_PARAM_BLD_free(build);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  const bool built = params != nullptr && context != nullptr && EVP_PKEY_fromdata_init(context) == 1 &&
                     EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  OSSL_PARAM_free(params);
  EVP_PKEY_CTX_free(context);
  // Takes ownership before the outcome is tested, so each return below releases the key.
  UpdateKey owned(key);
  if (!built) return fail(std::string(kInvalidUpdateKey));

  // Decoding checks that the point is on the curve; the public check also
  // refuses the point at infinity.
  EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, owned.get(), nullptr);
  const bool valid = check != nullptr && EVP_PKEY_public_check(check) == 1;
  EVP_PKEY_CTX_free(check);
  if (!valid) return fail(std::string(kInvalidUpdateKey));
  return owned;
}

Result<FixedSignature> decode_update_signature(std::string_view base64) {
  base64 = trim_whitespace(base64);
  if (!is_canonical_signature_base64(base64)) return fail(std::string(kInvalidUpdateSignature));
  // 88 / 4 * 3 = 66 bytes: EVP_DecodeBlock turns the two "=" into zero bytes and counts them in
  // its length.
  std::array<unsigned char, kSignatureBase64Chars / 4 * 3> decoded{};
  const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                                     static_cast<int>(base64.size()));
  if (length != static_cast<int>(decoded.size())) return fail(std::string(kInvalidUpdateSignature));
  FixedSignature signature{};
  std::copy_n(decoded.begin(), kSignatureBytes, signature.begin());  // the rest is padding
  if (!scalar_in_range(signature.data()) || !scalar_in_range(signature.data() + kScalarBytes)) {
    return fail(std::string(kInvalidUpdateSignature));
  }
  return signature;
}

std::string encode_update_signature(const FixedSignature& signature) {
  std::string text(kSignatureBase64Chars + 1, '\0');  // EVP_EncodeBlock writes a final NUL
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature.data(), signature.size());
  text.resize(kSignatureBase64Chars);
  return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

// Apart from trimming, the version text goes in unparsed, so "+1.2.3" and "1.2.3" give different
// messages although they parse alike.
std::string signed_update_message(std::string_view context, std::string_view version_text, std::uint64_t size,
                                  std::string_view sha256) {
  std::string message;
  // 24 covers the three line feeds and the 20 digits of the largest 64-bit size.
  message.reserve(context.size() + version_text.size() + sha256.size() + 24);
  message.append(context).append("\n").append(trim_whitespace(version_text)).append("\n");
  message.append(std::to_string(size)).append("\n").append(sha256);
  return message;
}

bool verify_update_signature(EVP_PKEY* key, const FixedSignature& signature, std::string_view message) {
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(signature.data(), kScalarBytes, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + kScalarBytes, kScalarBytes, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds. On failure they are freed here one by
  // one; afterwards ECDSA_SIG_free releases them with sig.
  if (sig == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return false;
  }
  // OpenSSL verifies the DER form; the fixed form is only the transport.
  unsigned char* der = nullptr;
  // With der null, i2d_ECDSA_SIG allocates the buffer itself, hence the OPENSSL_free below.
  const int der_length = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (der_length <= 0) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // EVP_DigestVerify can also return a negative error code, so the result is compared with 1 and
  // not merely tested for non-zero.
  const bool verified = context != nullptr && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                        EVP_DigestVerify(context, der, static_cast<std::size_t>(der_length),
                                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  OPENSSL_free(der);
  return verified;
}

}  // namespace calvora::update
