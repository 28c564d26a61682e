#include "shell/app/app_config.h"

#include "shell/app/identity.h"
#include "shell/app/random_hex.h"
#include "shell/assets/security_policy.h"
#include "shell/commands/open_external.h"
#include "shell/commands/run_update_installer.h"
#include "shell/commands/save_document.h"

namespace calvora::app {

Result<AppConfig> build_app_config(std::string_view backend_url) {
  auto policy = assets::build_security_policy(backend_url);
  if (!policy) return fail(policy.error());
  AppConfig config;
  config.product_name = identity::kProductName;
  config.identifier = identity::kIdentifier;
  config.version = identity::kVersion;
  config.description = identity::kDescription;
  config.window = WindowConfig{std::string(window::kLabel), std::string(window::kTitle), window::kWidth,
                               window::kHeight, window::kMinWidth, window::kMinHeight};
  config.start_url = kStartUrl;
  config.backend_url = backend_url;
  config.security_policy = std::move(policy).value();
  config.allowed_link_prefix = commands::allowed_link_prefix(backend_url);
  return config;
}

std::string make_launch_token() { return random_hex(kLaunchTokenBytes); }

bridge::CommandTable build_command_table(platform::SaveDialog& dialog, platform::BrowserLauncher& launcher,
                                         std::string backend_url) {
  using bridge::CommandCall;
  using bridge::RunsOn;
  bridge::CommandTable table;
  table.add("save_document", RunsOn::worker,
            [&dialog](const CommandCall& call) { return commands::save_document(call, dialog); });
  table.add("open_external", RunsOn::main_thread,
            [&launcher, prefix = commands::allowed_link_prefix(backend_url)](const CommandCall& call) {
              return commands::open_external(call, launcher, prefix);
            });
  table.add("run_update_installer", RunsOn::worker,
            [](const CommandCall& call) { return commands::run_update_installer(call); });
  return table;
}

}  // namespace calvora::app
