// The application configuration built at start-up: what main() hands to the
// asset server, the bridge and the web view.
#pragma once

#include <string>
#include <string_view>

#include "build_settings.h"
#include "shell/foundation/result.h"

namespace calvora::app {

struct AppConfig {
  std::string version;          // the bridge's getVersion answer
  std::string start_url;        // calvora://app/index.html
  std::string backend_url;      // the backend project's base URL
  std::string security_policy;  // Content-Security-Policy of every page document
};

// Fails when the backend URL cannot be turned into a security policy.
Result<AppConfig> build_app_config(std::string_view backend_url = settings::kBackendUrl);

}  // namespace calvora::app
