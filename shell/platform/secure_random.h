// The operating system's secure random generator: getrandom(2) on Linux
// (platform/linux/), BCryptGenRandom on Windows (platform/windows/). It needs
// no set-up, so the launch token costs nothing at start-up.
#pragma once

#include <span>

namespace calvora::platform {

// Fills `bytes` with random bytes. Throws std::runtime_error when the system
// generator is not available.
void fill_secure_random(std::span<unsigned char> bytes);

}  // namespace calvora::platform
