/*
 * Builds the window side of the shell on GTK and WebKitGTK and takes it down again.
 * open_main_window() connects the command calls, scheme, window and view before loading the page,
 * run() blocks in the GTK loop, and both run() and the destructor use the same repeatable
 * shut-down. Parts holds the state these steps share; its address is handed out as callback data,
 * so it must stay in one place.
 */
#include "shell/platform/host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>

#include "shell/platform/linux/app_scheme.h"
#include "shell/platform/linux/command_calls.h"
#include "shell/platform/linux/gio_browser_launcher.h"
#include "shell/platform/linux/gtk_save_dialog.h"
#include "shell/platform/linux/main_loop_exit.h"
#include "shell/platform/linux/main_window.h"
#include "shell/platform/linux/page_view.h"
#include "shell/platform/linux/program_launcher.h"
#include "shell/platform/linux/test_hooks.h"
#include "shell/platform/linux/web_context.h"

namespace calvora::platform {

using namespace linux_gtk;

namespace {

std::unique_ptr<BrowserLauncher> make_browser_launcher() {
  if (auto program = test_launcher()) return std::make_unique<ProgramLauncher>(std::move(*program));
  return std::make_unique<GioBrowserLauncher>();
}

}  // namespace

struct Host::Parts {
  GtkSaveDialog save_dialog;
  std::unique_ptr<BrowserLauncher> browser_launcher = make_browser_launcher();
  // Called when an exit is requested while no loop is running; save_dialog is declared earlier and
  // so outlives this member.
  MainLoopExit exit_request{[this] { save_dialog.release_all(); }};
  std::unique_ptr<CommandCalls> calls;
  AppScheme scheme;
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;

  void shut_down() {
    // Dialogs first: a worker blocked in ask_save_path() would otherwise not return, and the join
    // on the next line would wait for it.
    save_dialog.release_all();
    if (calls) calls->shut_down();
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    // Cleared so that the destructor does not destroy the window a second time.
    static_cast<Parts*>(data)->window = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }
};

Host::Host() : parts_(std::make_unique<Parts>()) {
  // Held for the whole run: g_main_context_invoke() from a worker then always
  // queues onto this thread. Were the context free (after the loop ends), it
  // would run the callback on the worker itself, touching GTK and WebKit from
  // the wrong thread.
  g_main_context_acquire(g_main_context_default());
}

Host::~Host() {
  // Repeats harmlessly after run(), and covers a host whose loop never ran.
  parts_->shut_down();
  if (parts_->window != nullptr) gtk_widget_destroy(parts_->window);
  // Must go before parts_ is freed, because the context keeps a raw pointer to parts_->scheme.
  g_clear_object(&parts_->context);
  g_main_context_release(g_main_context_default());
}

SaveDialog& Host::save_dialog() { return parts_->save_dialog; }

BrowserLauncher& Host::browser_launcher() { return *parts_->browser_launcher; }

ExitRequest& Host::exit_request() { return parts_->exit_request; }

Result<void> Host::open_main_window(PageSetup page) {
  if (page.assets == nullptr || page.channel == nullptr) return fail("the page setup is incomplete");
  if (parts_->window != nullptr) return fail("the main window is already open");
  if (auto started = start_toolkit(); !started) return started;

  try {
    parts_->calls = std::make_unique<CommandCalls>(*page.channel);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  parts_->context = create_web_context(page.scheme);
  parts_->scheme = AppScheme{std::string(page.host), page.assets, parts_->calls.get()};
  register_app_scheme(parts_->context, page.scheme, &parts_->scheme);

  const bool automation = automation_requested();
  parts_->window = create_main_window();
  g_signal_connect(parts_->window, "destroy", G_CALLBACK(Parts::on_window_destroyed), parts_.get());

  PageViewSetup view_setup;
  view_setup.bridge_script = std::move(page.bridge_script);
  view_setup.origin_pattern = std::string(page.origin_pattern);
  view_setup.allowed_prefix = std::string(page.scheme) + "://" + std::string(page.host) + "/";
  view_setup.controlled_by_automation = automation;
  WebKitWebView* view = create_page_view(parts_->context, view_setup);
  // Set before the page loads, since requests do not count as coming from the own view until then.
  parts_->calls->set_own_view(view);
  if (automation) allow_automation(parts_->context, view, parts_->window);

  gtk_container_add(GTK_CONTAINER(parts_->window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, std::string(page.start_url).c_str());
  gtk_widget_show_all(parts_->window);
  return {};
}

int Host::run() {
  if (parts_->window == nullptr) return 1;
  parts_->exit_request.loop_started();
  gtk_main();
  // From here request_exit() no longer queues a quit for a loop that has ended; it cleans up and
  // ends the process itself.
  parts_->exit_request.loop_ended();
  // Before main's command table and channel go: the workers still use them.
  parts_->shut_down();
  return 0;
}

}  // namespace calvora::platform
