// E-mail addresses as accounts know them: trimmed, lower case, and of a
// plausible form (one '@', a dotted domain, no spaces or control characters).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calvora::auth {

constexpr std::size_t kMaxEmailLength = 254;  // RFC 5321 path limit

std::optional<std::string> normalize_email(std::string_view address);

}  // namespace calvora::auth
