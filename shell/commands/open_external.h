// The open_external command: opens the product's signed download link, and
// only that kind of link, in the user's default browser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/foundation/result.h"
#include "shell/bridge/command_table.h"
#include "shell/platform/platform.h"

namespace calvora::commands {

inline constexpr std::size_t kMaxLinkSize = 4096;  // bytes of UTF-8
inline constexpr std::string_view kLinkNotAllowed = "Link not allowed";

// The backend's signed-URL form for the update folder of the "calvora" bucket.
std::string allowed_link_prefix(std::string_view backend_url);

// True when the link passes every check, in this order: length (at least the
// prefix, at most kMaxLinkSize), the prefix byte for byte, no "..", no
// backslash, no encoded dot/slash/backslash in either case, then no white
// space, control character or double quote (invalid UTF-8 fails here).
bool check_link(std::string_view url, std::string_view prefix);

// call.body: {"url": text}. Result null; fails with kLinkNotAllowed for a
// refused link, or with the launcher's error text.
Result<nlohmann::json> open_external(const bridge::CommandCall& call, platform::BrowserLauncher& launcher,
                                     std::string_view prefix);

}  // namespace calvora::commands
