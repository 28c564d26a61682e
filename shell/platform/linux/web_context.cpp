#include "shell/platform/linux/web_context.h"

#include <string>

#include "shell/platform/linux/main_window.h"

namespace calvora::platform::linux_gtk {

namespace {

constexpr std::string_view kWebKitFolder = "webkit";

std::string app_folder(const char* base) {
  gchar* path = g_build_filename(base, std::string(kProgramName).c_str(), std::string(kWebKitFolder).c_str(), nullptr);
  std::string folder(path);
  g_free(path);
  return folder;
}

}  // namespace

WebKitWebContext* create_web_context(std::string_view scheme) {
  const std::string data = app_folder(g_get_user_data_dir());
  const std::string cache = app_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // Off by default in the 4.1 API; it must be set before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  // Secure, so that the page is treated as a secure origin everywhere. Not
  // "local": that would turn the page's own same-origin loads into CORS
  // requests and forbid workers.
  const std::string name(scheme);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        name.c_str());
  return context;
}

}  // namespace calvora::platform::linux_gtk
