/*
 * Prints one line on stderr telling whether the sign-in form was painted, when an environment
 * variable asks for it. The view's load signal leads to a script run inside the page, and the
 * script's answer arrives in a callback that prints it. Nothing here blocks the main loop. The
 * view has to be hooked before its first load finishes, or that load goes unreported.
 */
#include "shell/platform/linux/paint_trace.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace calvora::platform::linux_gtk {

namespace {

// Runs in the page's own world and only reads the page's elements. The sign-in form is
// watched for rather than polled, so the trace adds no delay of its own.
constexpr const char* kSignInPainted =
    "const present = () => !!document.querySelector('form#login');"
    "if (!present()) await new Promise(r => {"
    "  const watch = new MutationObserver(() => { if (present()) { watch.disconnect(); r(); } });"
    "  watch.observe(document.documentElement, { childList: true, subtree: true });"
    "  setTimeout(() => { watch.disconnect(); r(); }, 10000);"
    "});"
    "await document.fonts.ready;"
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
    "return !!document.querySelector('form#login');";

// When the script's ten-second limit passes without a form, it still returns normally, with false,
// and prints "no-sign-in"; "paint-error" means the script itself could not complete.
void on_painted(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error != nullptr) {
    std::fprintf(stderr, "paint-error %s\n", error->message);
    g_error_free(error);
    return;
  }
  std::fprintf(stderr, "first-paint %s\n", jsc_value_to_boolean(value) ? "sign-in" : "no-sign-in");
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // One report per view: a reload would otherwise print again. The null must equal the data given
  // when connecting, as both are matched.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  // The text runs as the body of an async function, which is what permits its await and return.
  webkit_web_view_call_async_javascript_function(view, kSignInPainted, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_painted, nullptr);
}

}  // namespace

void trace_first_paint_if_asked(WebKitWebView* view) {
  const char* flag = std::getenv("CALVORA_SHELL_TRACE_PAINT");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace calvora::platform::linux_gtk
