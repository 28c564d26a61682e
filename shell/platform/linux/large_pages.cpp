#include "shell/platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace calvora::platform {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void prefer_large_pages(void* data, std::size_t size) noexcept {
  if (size < kLargePagesFrom) return;
  // Only whole huge pages inside the buffer can be backed by them; the advice
  // takes page-aligned ranges.
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  const auto start = (from + kHugePage - 1) & ~(kHugePage - 1);
  const auto stop = (from + size) & ~(kHugePage - 1);
  if (stop <= start) return;
  // A kernel without transparent huge pages refuses the advice; the buffer is as good.
  (void)madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
}

}  // namespace calvora::platform
