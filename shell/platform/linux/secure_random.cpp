#include "shell/platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace calvora::platform {

void fill_secure_random(std::span<unsigned char> bytes) {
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
}

}  // namespace calvora::platform
