/*
 * Answers requests for the shell's scheme: the address is parsed, its host compared with the
 * registered one, and the path then picks the command channel or the embedded files. A bad address
 * or foreign host ends in a load error before either is reached.
 */
#include "shell/platform/linux/app_scheme.h"

#include "shell/bridge/command_channel.h"
#include "shell/platform/linux/scheme_reply.h"

namespace calvora::platform::linux_gtk {

namespace {

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scheme = *static_cast<AppScheme*>(data);
  // Paths stay percent-encoded: file and command names are matched literally,
  // so no spelling of a path reaches anything but its exact name.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) {
    finish_with_error(request, "Malformed address");
    return;
  }
  // This pointer belongs to uri, so the comparison and the copy of the path must both come before
  // the unref.
  const char* host = g_uri_get_host(uri);
  const std::string path = g_uri_get_path(uri);
  const bool own_host = host != nullptr && scheme.host == host;
  g_uri_unref(uri);

  if (!own_host) {
    finish_with_error(request, "Unknown host");
  } else if (path.starts_with(bridge::kChannelPathPrefix)) {
    scheme.calls->handle(request, path);
  } else {
    auto file = scheme.assets->serve(path);
    finish_with_body(request, file.status, file.content_type, file.headers, std::move(file.body));
  }
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::string_view scheme, AppScheme* handler) {
  // The copy supplies the terminating null that a string_view does not promise; the last argument
  // means WebKit never frees handler.
  webkit_web_context_register_uri_scheme(context, std::string(scheme).c_str(), on_app_request, handler, nullptr);
}

}  // namespace calvora::platform::linux_gtk
