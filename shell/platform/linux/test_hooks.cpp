/*
 * Reads the test variables and ties a WebKit automation session to the existing view and window.
 * allow_automation only connects signals; the rest happens when a driver starts a session, which
 * is told the program's name and version and is given the main view when it asks for a new one. It
 * does not look at the environment itself, so that check belongs to its caller. View and window
 * travel as plain signal data with no reference taken, so they must stay alive while those signals
 * can fire.
 */
#include "shell/platform/linux/test_hooks.h"

#include <array>
#include <charconv>
#include <string_view>

#include "shell/foundation/identity.h"
#include "shell/platform/linux/main_window.h"

namespace calvora::platform::linux_gtk {

namespace {

constexpr const char* kAutomationVariable = "CALVORA_SHELL_AUTOMATION";
constexpr const char* kLauncherVariable = "CALVORA_SHELL_TEST_LAUNCHER";

// "1.0.10" → {1, 0, 10}; a missing or malformed part counts as 0.
std::array<guint64, 3> version_numbers(std::string_view version) {
  std::array<guint64, 3> numbers{};
  for (auto& number : numbers) {
    const auto dot = version.find('.');
    const auto part = version.substr(0, dot);
    // Leaves number at 0 when the part does not start with a digit: "2.x" gives {2, 0, 0}.
    std::from_chars(part.data(), part.data() + part.size(), number);
    // The last part has no dot after it: "2.5" stops here on the second pass and gives {2, 5, 0}.
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return numbers;
}

WebKitWebView* hand_over_main_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProgramName).c_str());
  const auto [major, minor, micro] = version_numbers(identity::kVersion);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Connected for each session, since every automation session is a new object with its own
  // signals.
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_main_view), view);
}

void close_window(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

bool automation_requested() {
  const char* value = g_getenv(kAutomationVariable);
  return value != nullptr && std::string_view(value) == "1";
}

std::optional<std::string> test_launcher() {
  const char* program = g_getenv(kLauncherVariable);
  // An empty value counts as unset.
  if (!automation_requested() || program == nullptr || *program == '\0') return std::nullopt;
  return std::string(program);
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  g_signal_connect(view, "close", G_CALLBACK(close_window), window);
}

}  // namespace calvora::platform::linux_gtk
