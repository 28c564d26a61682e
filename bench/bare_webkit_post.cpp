// Baseline for the update transfer benchmark: the barest GTK3 + WebKitGTK
// window whose page posts the same raw body to a custom scheme, answered at
// once without the body being read. What its UI process grows by is WebKit's
// own share of a transfer; the shell's figure is read beside it.
// Usage: bare_webkit_post MIB ROUNDS — prints "steady", then "posted <ms>" for
// each round, then "finished" on stderr; the caller reads /proc in between.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kScheme = "bench";
constexpr int kSettleMs = 1500;  // time for the caller to read the steady memory

std::string page(int mib, int rounds) {
  return "<!doctype html><script>(async () => {"
         "const body = new Uint8Array(" + std::to_string(mib) + " * 1048576);"
         "for (let i = 0; i < body.length; i += 4096) body[i] = i & 255;"
         "await fetch('/steady', { method: 'POST' });"
         "await new Promise((r) => setTimeout(r, " + std::to_string(kSettleMs) + "));"
         "for (let round = 0; round < " + std::to_string(rounds) + "; round++) {"
         "  const started = performance.now();"
         "  await (await fetch('/post', { method: 'POST', body: body.buffer.slice(0),"
         "    headers: { 'content-type': 'application/octet-stream' } })).text();"
         "  await fetch('/posted?ms=' + (performance.now() - started), { method: 'POST' });"
         "}"
         "await fetch('/finished', { method: 'POST' });"
         "})();</script>";
}

void answer(WebKitURISchemeRequest* request, const std::string& text, const char* type) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(text.size()), type);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/") {
    answer(request, *static_cast<std::string*>(data), "text/html");
    return;
  }
  if (path == "/steady" || path == "/finished") {
    std::fprintf(stderr, "%s\n", path.c_str() + 1);
  } else if (path == "/posted") {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* ms = std::strstr(uri, "ms=");
    std::fprintf(stderr, "posted %s\n", ms != nullptr ? ms + 3 : "?");
  }
  answer(request, "ok", "text/plain");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_webkit_post MIB ROUNDS\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  std::string html = page(std::atoi(argv[1]), std::atoi(argv[2]));
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, &html, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1380, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://post/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
