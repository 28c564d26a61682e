#include "shell/platform/large_pages.h"

namespace calvora::platform {

// Large pages on Windows need SeLockMemoryPrivilege, which a user's process
// does not hold: the buffer stays on ordinary pages.
void prefer_large_pages(void*, std::size_t) noexcept {}

}  // namespace calvora::platform
