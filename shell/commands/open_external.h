// The open_external command: opens the product's signed download link, and
// only that kind of link, in the user's default browser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "page_policy/download_link.h"
#include "shell/foundation/result.h"
#include "shell/bridge/command_table.h"
#include "shell/platform/platform.h"

namespace calvora::commands {

inline constexpr std::string_view kLinkNotAllowed = "Link not allowed";

// The link rule is shared with the backend, which hands out these links.
using page_policy::allowed_link_prefix;
using page_policy::check_link;
using page_policy::kMaxLinkSize;

// call.body: {"url": text}. Result null; fails with kLinkNotAllowed for a
// refused link, or with the launcher's error text.
Result<nlohmann::json> open_external(const bridge::CommandCall& call, platform::BrowserLauncher& launcher,
                                     std::string_view prefix);

}  // namespace calvora::commands
