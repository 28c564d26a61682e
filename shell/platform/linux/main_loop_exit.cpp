#include "shell/platform/linux/main_loop_exit.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace calvora::platform::linux_gtk {

namespace {

gboolean quit_loop(gpointer) {
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

MainLoopExit::MainLoopExit(std::function<void()> clean_up) : clean_up_(std::move(clean_up)) {}

void MainLoopExit::request_exit() {
  if (loop_running_.load()) {
    // g_idle_add is the one GLib call documented as safe from any thread; the
    // quit itself then happens on the loop's thread. If the loop ends before
    // the idle runs, the process is ending with code 0 anyway.
    g_idle_add(quit_loop, nullptr);
    return;
  }
  if (clean_up_) clean_up_();
  std::fflush(nullptr);
  _exit(0);
}

void MainLoopExit::loop_started() { loop_running_.store(true); }

void MainLoopExit::loop_ended() { loop_running_.store(false); }

}  // namespace calvora::platform::linux_gtk
