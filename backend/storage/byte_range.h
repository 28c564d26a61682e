// The Range request header (RFC 9110 §14): one range of bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace calvora::storage {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

enum class RangeKind { whole, partial, unsatisfiable };

struct RangeRequest {
  RangeKind kind = RangeKind::whole;
  ByteRange range;
};

// Several ranges, other units or a malformed header mean "send it whole",
// as the RFC allows; a well-formed range beyond the end is unsatisfiable.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

}  // namespace calvora::storage
