/*
 * Reads a Range header against an object's size and yields a start and length that lie within the
 * object.
 */
#include "backend/storage/byte_range.h"

#include <charconv>

namespace calvora::storage {

namespace {

// The whole text must be digits: a sign, a space, trailing characters or a value beyond 64 bits
// gives nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  const RangeRequest whole{};
  if (!header.starts_with("bytes=")) return whole;
  const auto ranges = header.substr(6);
  if (ranges.find(',') != std::string_view::npos) return whole;
  const auto dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  const auto first_text = ranges.substr(0, dash);
  const auto last_text = ranges.substr(dash + 1);

  if (first_text.empty()) {  // suffix: the last N bytes
    const auto suffix = number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {RangeKind::unsatisfiable, {}};
    // A suffix longer than the object means all of it: of 1000 bytes, "-200" gives first 800,
    // length 200, and "-5000" gives first 0, length 1000.
    const auto length = *suffix < size ? *suffix : size;
    return {RangeKind::partial, {size - length, length}};
  }
  const auto first = number(first_text);
  if (!first) return whole;
  // This also catches size 0, before size - 1 could wrap.
  if (*first >= size) return {RangeKind::unsatisfiable, {}};
  std::uint64_t last = size - 1;
  if (!last_text.empty()) {
    const auto given = number(last_text);
    if (!given || *given < *first) return whole;
    // The end is inclusive and cut to the last byte: "900-2000" of 1000 bytes gives first 900,
    // length 100.
    if (*given < last) last = *given;
  }
  return {RangeKind::partial, {*first, last - *first + 1}};
}

}  // namespace calvora::storage
