/*
 * Starts GTK under the program's names, then builds a main window sized to fit the monitor.
 * start_toolkit has to succeed before create_main_window is called, because the latter asks GDK
 * for the default display and creates widgets. The two share no variables of their own, only GTK's
 * global state.
 */
#include "shell/platform/linux/main_window.h"

#include <algorithm>
#include <string>

#include "shell/foundation/identity.h"

namespace calvora::platform::linux_gtk {

namespace {

// Without a display or a monitor the area stays at the window's default size, so the clamping in
// create_main_window changes nothing.
GdkRectangle monitor_work_area() {
  GdkRectangle area{0, 0, window::kWidth, window::kHeight};
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor (Wayland is one), so the first monitor stands in for it.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace

Result<void> start_toolkit() {
  // Must come before GTK starts, which derives the window class from the program name.
  g_set_prgname(std::string(kProgramName).c_str());
  g_set_application_name(std::string(identity::kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open the display") + (display != nullptr ? std::string(" ") + display : ""));
  }
  // Sets _GTK_THEME_VARIANT "dark" on our windows, which window managers read
  // to draw the title bar dark whatever the system theme.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  return {};
}

GtkWidget* create_main_window() {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* main_window = GTK_WINDOW(widget);
  gtk_window_set_title(main_window, std::string(window::kTitle).c_str());

  const GdkRectangle area = monitor_work_area();
  // The minimum is applied last and wins: on a work area narrower than kMinWidth the window still
  // opens at kMinWidth.
  const int width = std::max(window::kMinWidth, std::min(window::kWidth, area.width));
  const int height = std::max(window::kMinHeight, std::min(window::kHeight, area.height));
  gtk_window_set_default_size(main_window, width, height);

  GdkGeometry minimum{};
  minimum.min_width = window::kMinWidth;
  minimum.min_height = window::kMinHeight;
  gtk_window_set_geometry_hints(main_window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(main_window, GTK_WIN_POS_CENTER);
  return widget;
}

}  // namespace calvora::platform::linux_gtk
