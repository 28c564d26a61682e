// The application configuration built at start-up: identity, window, origin,
// policy and the native command table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "shell/app/origin.h"
#include "shell/app/result.h"
#include "shell/bridge/command_table.h"
#include "shell/platform/platform.h"

namespace calvora::app {

inline constexpr std::size_t kLaunchTokenBytes = 32;

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct AppConfig {
  std::string product_name;
  std::string identifier;
  std::string version;
  std::string description;
  WindowConfig window;
  std::string start_url;            // calvora://app/index.html
  std::string backend_url;          // the backend project's base URL
  std::string security_policy;      // Content-Security-Policy of every page document
  std::string allowed_link_prefix;  // what open_external accepts
};

// Fails when the backend URL cannot be turned into a security policy.
Result<AppConfig> build_app_config(std::string_view backend_url = settings::kBackendUrl);

// A fresh per-launch secret (kLaunchTokenBytes from OpenSSL, as lower-case
// hex) that only the bridge script knows. Throws std::runtime_error when the
// system has no random source, which makes start-up fail.
std::string make_launch_token();

// Registers exactly save_document (worker), open_external (main thread) and
// run_update_installer (worker). The dialog and launcher must outlive the table.
bridge::CommandTable build_command_table(platform::SaveDialog& dialog, platform::BrowserLauncher& launcher,
                                         std::string backend_url);

}  // namespace calvora::app
