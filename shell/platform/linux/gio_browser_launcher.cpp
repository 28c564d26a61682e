#include "shell/platform/linux/gio_browser_launcher.h"

#include <gio/gio.h>

#include <string>

namespace calvora::platform::linux_gtk {

Result<void> GioBrowserLauncher::open(std::string_view url) {
  const std::string link(url);
  GError* error = nullptr;
  // With no browser registered this fails cleanly ("Operation not supported")
  // rather than falling back to a guess the way xdg-open does.
  if (!g_app_info_launch_default_for_uri(link.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "The default browser could not be started";
    g_clear_error(&error);
    return fail(std::move(text));
  }
  return {};
}

}  // namespace calvora::platform::linux_gtk
