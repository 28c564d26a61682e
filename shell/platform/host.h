// The shell's host: the platform services of platform.h, the main window with
// its web view, and the event loop. Implemented per platform (platform/linux/
// with GTK3 + WebKitGTK 4.1, platform/windows/ with Win32 + WebView2); no
// toolkit type appears here, so the start-up code includes no toolkit header.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/assets/asset_server.h"
#include "shell/bridge/command_channel.h"
#include "shell/foundation/result.h"
#include "shell/platform/platform.h"

namespace calvora::platform {

// What the web view shows and how it reaches the native side.
struct PageSetup {
  std::string_view scheme;          // "calvora"
  std::string_view host;            // "app": the only host the scheme answers
  std::string_view start_url;       // "calvora://app/index.html"
  std::string_view origin_pattern;  // "calvora://app/*": where the bridge is installed
  std::string bridge_script;        // runs at the start of every matching document
  const assets::AssetServer* assets = nullptr;
  const bridge::CommandChannel* channel = nullptr;
};

class Host {
 public:
  // The services only: nothing is shown and the toolkit is not started yet.
  Host();
  // Releases every worker still waiting on a dialog, then joins the workers.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  SaveDialog& save_dialog();
  BrowserLauncher& browser_launcher();
  ExitRequest& exit_request();

  // Starts the toolkit, creates the window and its web view, installs the
  // bridge and navigates to the start page. The setup's assets and channel
  // must outlive run().
  Result<void> open_main_window(PageSetup page);

  // Runs the event loop until the window is closed or an exit is requested.
  // Returns the process exit code.
  int run();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace calvora::platform
