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

}  // namespace calvora::assets
