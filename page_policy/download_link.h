// The product download link: the backend hands out signed links of this form
// and the shell's open_external opens nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calvora::page_policy {

inline constexpr std::size_t kMaxLinkSize = 4096;  // bytes of UTF-8

// The backend's signed-URL form for the update folder of the "calvora" bucket.
std::string allowed_link_prefix(std::string_view backend_url);

// True when the link passes every check, in this order: length (at least the
// prefix, at most kMaxLinkSize), the prefix byte for byte, no "..", no
// backslash, no encoded dot/slash/backslash in either case, then no white
// space, control character or double quote (invalid UTF-8 fails here).
bool check_link(std::string_view url, std::string_view prefix);

}  // namespace calvora::page_policy
