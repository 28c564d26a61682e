#include "shell/platform/linux/program_launcher.h"

#include <glib.h>

#include <utility>

namespace calvora::platform::linux_gtk {

ProgramLauncher::ProgramLauncher(std::string program) : program_(std::move(program)) {}

Result<void> ProgramLauncher::open(std::string_view url) {
  std::string link(url);
  gchar* argv[] = {program_.data(), link.data(), nullptr};
  GError* error = nullptr;
  // Not waited for, like the system's handler; GLib reaps the child itself.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "The program could not be started";
    g_clear_error(&error);
    return fail(std::move(text));
  }
  return {};
}

}  // namespace calvora::platform::linux_gtk
