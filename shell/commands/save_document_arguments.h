// Reading save_document's arguments {"name": text, "bytes": [0..255, ...]}
// straight into a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/foundation/result.h"
#include "shell/platform/large_pages.h"

namespace calvora::commands {

inline constexpr std::size_t kMaxDocumentSize = 41'943'040;  // 40 MiB, inclusive
inline constexpr std::string_view kDocumentTooLarge = "Document too large";

// Leaves the elements a resize adds uninitialized, so that the decoder writes each
// of a document's bytes once rather than zeroing the room first. A large room is
// backed by large pages where the system offers them: the first write to each
// page is a fault, and on ordinary pages those faults cost as much as the decoding.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  T* allocate(std::size_t n) {
    T* room = std::allocator<T>::allocate(n);
    platform::prefer_large_pages(room, n * sizeof(T));
    return room;
  }
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

using DocumentBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

struct SaveDocumentArguments {
  std::string name;
  DocumentBytes bytes;
};

// A streaming parse: a full document is about 150 MB of JSON, which as a JSON
// tree would need well over a gigabyte. Stops with kDocumentTooLarge at the
// first byte past the limit; refuses missing, duplicated or mistyped
// arguments and any element that is not an integer from 0 to 255.
Result<SaveDocumentArguments> read_save_document_arguments(std::span<const std::uint8_t> body);

}  // namespace calvora::commands
