#include "shell/platform/linux/gtk_save_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace calvora::platform::linux_gtk {

namespace {

using SharedAsk = std::shared_ptr<GtkSaveDialog::Ask>;

void forget_ask(gpointer holder, GClosure*) { delete static_cast<SharedAsk*>(holder); }

void on_response(GtkNativeDialog* dialog, gint response, gpointer holder) {
  auto& ask = **static_cast<SharedAsk*>(holder);
  std::optional<std::string> path;
  // Escape and closing the window give DELETE_EVENT, not CANCEL: anything but
  // an explicit accept is a cancel.
  if (response == GTK_RESPONSE_ACCEPT) {
    // The chooser is local-only by default, so an accepted entry always has a path.
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = filename;
      g_free(filename);
    }
  }
  ask.owner->answer(ask, std::move(path));
  g_object_unref(dialog);
}

gboolean show_on_main(gpointer data) {
  auto* holder = static_cast<SharedAsk*>(data);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_current_name(chooser, (*holder)->suggested_name.c_str());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), holder, forget_ask, GConnectFlags(0));
  // Never gtk_native_dialog_run(): its nested loop would stall every other
  // call while the dialog is open.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> GtkSaveDialog::ask_save_path(std::string_view suggested_name) {
  // On the loop's own thread the wait below would wait on itself.
  if (g_main_context_is_owner(g_main_context_default())) return std::nullopt;

  auto ask = std::make_shared<Ask>();
  ask->owner = this;
  ask->suggested_name = std::string(suggested_name);
  {
    std::lock_guard lock(mutex_);
    if (released_) return std::nullopt;
    waiting_.push_back(ask);
  }
  g_main_context_invoke(nullptr, show_on_main, new SharedAsk(ask));

  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return ask->answered; });
  std::erase(waiting_, ask);
  return std::move(ask->path);
}

void GtkSaveDialog::answer(Ask& ask, std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  if (ask.answered) return;  // released at shutdown before the user answered
  ask.answered = true;
  ask.path = std::move(path);
  answered_.notify_all();
}

void GtkSaveDialog::release_all() {
  std::lock_guard lock(mutex_);
  released_ = true;
  for (auto& ask : waiting_) {
    if (!ask->answered) {
      ask->answered = true;
      ask->path.reset();
    }
  }
  answered_.notify_all();
}

}  // namespace calvora::platform::linux_gtk
