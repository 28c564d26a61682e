// Reading save_document's arguments {"name": text, "bytes": [0..255, ...]}
// straight into a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/foundation/result.h"

namespace calvora::commands {

inline constexpr std::size_t kMaxDocumentSize = 41'943'040;  // 40 MiB, inclusive
inline constexpr std::string_view kDocumentTooLarge = "Document too large";

struct SaveDocumentArguments {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// A streaming parse: a full document is about 150 MB of JSON, which as a JSON
// tree would need well over a gigabyte. Stops with kDocumentTooLarge at the
// first byte past the limit; refuses missing, duplicated or mistyped
// arguments and any element that is not an integer from 0 to 255.
Result<SaveDocumentArguments> read_save_document_arguments(std::span<const std::uint8_t> body);

}  // namespace calvora::commands
