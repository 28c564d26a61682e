// Large buffers that are filled once from start to end (a document's decoded
// bytes): the system is asked to back them with large pages, so that writing
// 40 MiB into fresh memory takes a few dozen page faults instead of ten
// thousand. madvise(MADV_HUGEPAGE) on Linux (platform/linux/); nothing on
// Windows (platform/windows/), where large pages need a privilege that users
// do not hold. Like secure_compare.h, a leaf that needs nothing.
#pragma once

#include <cstddef>

namespace calvora::platform {

// Buffers from this size on are worth the advice; smaller ones are left as they are.
inline constexpr std::size_t kLargePagesFrom = std::size_t{4} << 20;

// Advice only: the buffer works the same whether or not the system takes it.
void prefer_large_pages(void* data, std::size_t size) noexcept;

}  // namespace calvora::platform
