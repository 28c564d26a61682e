// The few Unicode facts the download link check needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calvora::page_policy {

// The code points of well-formed UTF-8; nullopt for anything else (overlong
// forms, surrogates, truncated sequences, values past U+10FFFF).
std::optional<std::u32string> decode_utf8(std::string_view text);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t code_point);

// C0 and C1 controls: U+0000-U+001F and U+007F-U+009F.
bool is_control(char32_t code_point);

}  // namespace calvora::page_policy
