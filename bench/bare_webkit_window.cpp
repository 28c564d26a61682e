// Baseline for the start-up benchmark: the barest GTK3 + WebKitGTK window that
// shows a static page, built like the shell's window (same size, same
// persistent data folder layout) so the two can be compared side by side.
// Usage: bare_webkit_window PAGE.html  — prints "first-paint <ms>" on stderr
// once the page is drawn (load finished, fonts ready, two animation frames).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const auto kStart = std::chrono::steady_clock::now();

constexpr const char* kPaintedScript =
    "await document.fonts.ready;"
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
    "return true;";

void on_painted(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
  if (error) {
    std::fprintf(stderr, "paint-error %s\n", error->message);
    g_error_free(error);
  } else {
    std::fprintf(stderr, "first-paint %.1f\n", ms);
    g_object_unref(value);
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kPaintedScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_painted, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_webkit_window PAGE.html\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const char* data_home = g_get_user_data_dir();
  const char* cache_home = g_get_user_cache_dir();
  std::string data = std::string(data_home) + "/calvora-bench-bare/webkit";
  std::string cache = std::string(cache_home) + "/calvora-bench-bare/webkit";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1380, 900);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
