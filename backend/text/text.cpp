/*
 * Small helpers that trim, count and inspect text byte by byte.
 */
#include "backend/text/text.h"

namespace calvora::text {

std::string trimmed(std::string_view text, std::string_view white_space) {
  const auto first = text.find_first_not_of(white_space);
  // Text made only of white space, or empty, gives an empty string.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(white_space);
  return std::string(text.substr(first, last - first + 1));
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped: "é" is C3 A9 and counts once.
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool has_control(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace calvora::text
