/*
 * Fills a caller's byte span from the Windows random generator, chunk by chunk, and throws if a
 * call fails, so a normal return means the whole span was written.
 */
#include "shell/platform/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace calvora::platform {

void fill_secure_random(std::span<unsigned char> bytes) {
  // One call per chunk: the length parameter is 32-bit.
  constexpr std::size_t kMaxChunk = 1u << 30;
  for (std::size_t done = 0; done < bytes.size();) {
    // The minimum is taken before the cast, so the narrowing to ULONG loses nothing; 2.5 GiB goes
    // out as 1, 1 and 0.5 GiB.
    const auto chunk = static_cast<ULONG>(std::min(bytes.size() - done, kMaxChunk));
    if (BCryptGenRandom(nullptr, bytes.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      throw std::runtime_error("the system has no usable random source");
    }
    done += chunk;
  }
}

}  // namespace calvora::platform
