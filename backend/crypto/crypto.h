// Small wrappers over OpenSSL: random tokens, digests, HMAC, base64url.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calvora::crypto {

std::string random_bytes(std::size_t count);
std::string random_hex(std::size_t byte_count);  // 2 × byte_count hex digits
std::string random_uuid();                       // version 4, lower case
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw 32 bytes
bool constant_time_equal(std::string_view a, std::string_view b);

std::string base64url_encode(std::string_view data);  // unpadded
// Strict: unpadded base64url alphabet only.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace calvora::crypto
