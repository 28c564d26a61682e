// What the shell journeys need from a running shell, active only when the
// environment has CALVORA_SHELL_AUTOMATION=1 (the test harness sets it, and
// WebKitWebDriver hands its environment to the shell it starts). Nothing
// else behaves differently.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace calvora::platform::linux_gtk {

bool automation_requested();

// CALVORA_SHELL_TEST_LAUNCHER, under automation only: the program that
// receives open_external's links instead of the system's browser.
std::optional<std::string> test_launcher();

// Lets WebKitWebDriver drive the main view: the session gets our name and
// version, its "new window" is the main view (built controlled-by-automation),
// and the driver closing the view closes the window.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window);

}  // namespace calvora::platform::linux_gtk
