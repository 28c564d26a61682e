// A release signing key made for the test and the smallest body the shell
// takes for a Windows installer, to sign updates the way the maker does.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/update/update_signature.h"

namespace calvora::testing {

// 128 bytes: "MZ", the PE offset 0x40 at 0x3C, "PE\0\0" at 0x40, then `tail`.
inline std::vector<std::uint8_t> tiny_installer(std::string_view tail = "") {
  std::vector<std::uint8_t> body(128, 0);
  body[0] = 'M';
  body[1] = 'Z';
  body[0x3C] = 0x40;
  body[0x40] = 'P';
  body[0x41] = 'E';
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

inline std::string base64_of(const std::vector<unsigned char>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

class SigningKey {
 public:
  SigningKey() : key_(EVP_EC_gen("P-256")) {
    if (!key_) throw std::runtime_error("no test key");
  }

  // The 130 hex digits the shell is built with.
  std::string public_hex() const {
    unsigned char point[65];
    std::size_t length = 0;
    EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) (hex += kHex[point[i] >> 4]) += kHex[point[i] & 0x0f];
    return hex;
  }

  std::vector<unsigned char> sign_der(std::string_view message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::vector<unsigned char> der(EVP_PKEY_get_size(key_.get()));
    std::size_t length = der.size();
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_.get());
    EVP_DigestSign(context, der.data(), &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    der.resize(length);
    return der;
  }

  // The fixed-size form, r then s.
  std::vector<unsigned char> sign_fixed(std::string_view message) const {
    const auto der = sign_der(message);
    const unsigned char* cursor = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    std::vector<unsigned char> fixed(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), fixed.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), fixed.data() + 32, 32);
    ECDSA_SIG_free(signature);
    return fixed;
  }

  // The header text for `installer` released as `version`.
  std::string signature_for(std::string_view context, std::string_view version,
                            const std::vector<std::uint8_t>& installer) const {
    return base64_of(sign_fixed(update::signed_update_message(context, version, installer.size(),
                                                              update::sha256_hex(installer))));
  }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace calvora::testing
