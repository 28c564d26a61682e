// Random text for secrets and unique names, from the system's secure
// generator (shell/platform/secure_random.h).
#pragma once

#include <cstddef>
#include <string>

namespace calvora {

// byte_count random bytes as lower-case hex (twice as many characters).
// Throws std::runtime_error when the system generator is not available.
std::string random_hex(std::size_t byte_count);

}  // namespace calvora
