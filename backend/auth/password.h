// Password rules and Argon2id hashing (libsodium, interactive limits).
#pragma once

#include <string>
#include <string_view>

namespace calvora::auth {

constexpr std::size_t kMinPasswordCharacters = 12;

// Counted in Unicode code points, not bytes: "ééééééééééé" is 11 characters.
bool password_long_enough(std::string_view password);

std::string hash_password(std::string_view password);  // sodium's self-describing "$argon2id$..." text
bool verify_password(std::string_view stored_hash, std::string_view password);

// A valid hash of a random password: verified against when the user is
// unknown, so that unknown and known addresses take the same time.
const std::string& decoy_password_hash();

}  // namespace calvora::auth
