// calvora-reseller: builds the configuration, prepares the bridge, registers
// the native commands, opens the window on the embedded page and runs the
// event loop. Command-line arguments have no effect. The host comes from the
// platform interface; which platform implements it is CMake's choice.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "shell/app/app_config.h"
#include "shell/app/command_registry.h"
#include "shell/app/launch_token.h"
#include "shell/assets/asset_server.h"
#include "shell/assets/embedded_asset.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/command_channel.h"
#include "shell/foundation/origin.h"
#include "shell/platform/host.h"
#include "shell/platform/update_helper.h"

namespace {

constexpr int kStartFailed = 1;

int report_start_failure(std::string_view error) {
  std::fprintf(stderr, "Unable to start Calvora Reseller: %.*s\n", static_cast<int>(error.size()), error.data());
  return kStartFailed;
}

int start_and_run() {
  using namespace calvora;

  auto config = app::build_app_config();
  if (!config) return report_start_failure(config.error());
  const assets::AssetServer assets(assets::embedded_assets(), config.value().security_policy);

  const std::string token = app::make_launch_token();
  std::string script = bridge::bridge_script(token, config.value().version);

  platform::Host host;
  const app::CommandServices services{host.save_dialog(), host.browser_launcher(), host.exit_request(),
                                      platform::system_update_helper()};
  const bridge::CommandTable commands = app::build_command_table(services, config.value().backend_url);
  const bridge::CommandChannel channel(commands, std::string(origin::kOrigin), token);

  platform::PageSetup page;
  page.scheme = origin::kScheme;
  page.host = origin::kHost;
  page.start_url = config.value().start_url;
  page.origin_pattern = origin::kOriginPattern;
  page.bridge_script = std::move(script);
  page.assets = &assets;
  page.channel = &channel;
  if (auto opened = host.open_main_window(std::move(page)); !opened) return report_start_failure(opened.error());

  return host.run();
}

}  // namespace

int main() {
  try {
    return start_and_run();
  } catch (const std::exception& error) {
    return report_start_failure(error.what());
  } catch (...) {
    return report_start_failure("unexpected failure");
  }
}
