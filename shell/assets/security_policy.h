// The content security policy of every page document the shell serves.
#pragma once

#include <string>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::assets {

// connect-src allows the command channel (<origin>/__ipc/) and the backend.
// backend_url: the backend's base URL, "https://HOST[:PORT]" (or "http://..."
// for a development backend). The page may reach that host over HTTP(S) and
// its WebSocket counterpart. Fails for any other form of URL: a path, query,
// fragment or user name would end up inside the policy text.
Result<std::string> build_security_policy(std::string_view backend_url);

// The policy text with these connect-src sources; every other directive is
// fixed. Also used by the backend for the page it serves to browsers.
std::string security_policy_with_connect_sources(std::string_view connect_sources);

}  // namespace calvora::assets
