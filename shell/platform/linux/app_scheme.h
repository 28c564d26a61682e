// Our URI scheme: the page's files at calvora://app/..., the command channel
// under calvora://app/__ipc/. Every other host is a load error.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/assets/asset_server.h"
#include "shell/platform/linux/command_calls.h"

namespace calvora::platform::linux_gtk {

struct AppScheme {
  std::string host;
  const assets::AssetServer* assets = nullptr;
  CommandCalls* calls = nullptr;
};

// handler must outlive the context.
void register_app_scheme(WebKitWebContext* context, std::string_view scheme, AppScheme* handler);

}  // namespace calvora::platform::linux_gtk
