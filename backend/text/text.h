// Small facts about text as the service receives it: trimming, length in
// code points, control characters. UTF-8 throughout; nothing here decodes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calvora::text {

inline constexpr std::string_view kLineWhiteSpace = " \t\r\n";

// Without the leading and trailing characters of `white_space`.
std::string trimmed(std::string_view text, std::string_view white_space = kLineWhiteSpace);

// Code points of UTF-8 text (continuation bytes are not counted).
std::size_t code_points(std::string_view text);

// Whether the text holds a C0 control character or DEL.
bool has_control(std::string_view text);

}  // namespace calvora::text
