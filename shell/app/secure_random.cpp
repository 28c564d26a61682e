#include "shell/app/secure_random.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace calvora::app {

void fill_secure_random(std::span<unsigned char> bytes) {
#if defined(_WIN32)
  // One call per chunk: the length parameter is 32-bit.
  constexpr std::size_t kMaxChunk = 1u << 30;
  for (std::size_t done = 0; done < bytes.size();) {
    const auto chunk = static_cast<ULONG>(std::min(bytes.size() - done, kMaxChunk));
    if (BCryptGenRandom(nullptr, bytes.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      throw std::runtime_error("the system has no usable random source");
    }
    done += chunk;
  }
#else
  // getrandom may return fewer bytes than asked (above 256 bytes) or be
  // interrupted by a signal; it blocks only until the kernel's pool is first
  // seeded, early in boot.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system has no usable random source");
    }
    done += static_cast<std::size_t>(got);
  }
#endif
}

}  // namespace calvora::app
