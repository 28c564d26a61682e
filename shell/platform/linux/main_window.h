// The toolkit start and the main window: title, size, minimum size, centred
// placement and the dark window theme.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::platform::linux_gtk {

// The program name: WM_CLASS, the automation browser name and the data folders.
inline constexpr std::string_view kProgramName = "calvora-reseller";

// Names the program, starts GTK without looking at the command line (its
// arguments have no effect) and asks for the dark variant of the theme.
Result<void> start_toolkit();

// The window, not shown yet. Its default size is clamped to the monitor's
// work area, because GTK3 would otherwise open it larger than a small screen.
GtkWidget* create_main_window();

}  // namespace calvora::platform::linux_gtk
