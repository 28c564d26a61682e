// Comparison of secrets in time that does not depend on where they differ:
// CRYPTO_memcmp on Linux (platform/linux/), a branch-free loop on Windows
// (platform/windows/). Like secure_random.h, a leaf that needs nothing.
#pragma once

#include <string_view>

namespace calvora::platform {

// True when both texts hold the same bytes. Their lengths are not secret.
bool same_secret(std::string_view given, std::string_view expected);

}  // namespace calvora::platform
