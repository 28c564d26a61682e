// The host on Windows: the main window and its WebView2 on the process's main
// thread (a single-threaded COM apartment), the save dialog shown there for
// the workers, the browser launcher and the exit request.
#include "shell/platform/host.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/foundation/identity.h"
#include "shell/platform/windows/file_save_dialog.h"
#include "shell/platform/windows/main_window.h"
#include "shell/platform/windows/rundll32_launcher.h"
#include "shell/platform/windows/webview_calls.h"
#include "shell/platform/windows/webview_page.h"
#include "shell/platform/windows/wide_text.h"
#include "shell/platform/windows/window_exit.h"

namespace calvora::platform {

using namespace windows;

namespace {

constexpr std::size_t kCommandWorkers = 2;
constexpr int kStartFailed = 1;

// %LOCALAPPDATA%\com.calvora.reseller\WebView2: kept between runs, so the
// page's local storage (the language) survives a restart.
Result<std::filesystem::path> user_data_folder() {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    // The shell function leaves the buffer to the caller even when it fails.
    if (local != nullptr) CoTaskMemFree(local);
    return fail("the local application data folder is unknown");
  }
  std::filesystem::path folder = std::filesystem::path(local) / to_wide(identity::kIdentifier) / L"WebView2";
  CoTaskMemFree(local);
  std::error_code error;
  // A folder that already exists is no error, and this overload reports a failure in error instead
  // of throwing.
  std::filesystem::create_directories(folder, error);
  if (error) return fail(error.message());
  return folder;
}

// A message box; where none can be shown (no desktop, as for a service or
// wine without a display) the box fails at once and the text goes to the
// standard error stream instead.
void show_error(std::wstring_view text) {
  const std::wstring title = to_wide(identity::kProductName);
  if (MessageBoxW(nullptr, std::wstring(text).c_str(), title.c_str(), MB_OK | MB_ICONERROR) > 0) return;
  std::string utf8 = to_utf8(text);
  std::erase(utf8, '\r');  // the stream is in text mode: it writes its own
  std::fprintf(stderr, "%s\n", utf8.c_str());
  std::fflush(stderr);
}

}  // namespace

// State shared by Host and the window's message handler. Members are destroyed in reverse order,
// so their order here matters: page refers to workers and goes before them, and exit_request calls
// into save_dialog and goes before it.
struct Host::Parts {
  FileSaveDialog save_dialog;
  Rundll32Launcher browser_launcher;
  WindowExit exit_request{[this] { save_dialog.release_all(); }};
  std::unique_ptr<CommandWorkers> workers;
  std::unique_ptr<WebViewPage> page;
  WindowMessages messages;
  HWND window = nullptr;
  int exit_code = 0;
  bool com_started = false;

  // Runs on the window's thread. True ends the handling with result, which the window procedure
  // presets to 0; false passes the message on to DefWindowProcW. page is still null for the first
  // messages, because the window is created and shown before the page is made.
  bool on_message(HWND hwnd, UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
    switch (message) {
      case WM_SIZE:
        if (page) page->fit_to_window();
        return false;
      case kExitMessage:
        DestroyWindow(hwnd);
        return true;
      case kSaveDialogMessage:
        save_dialog.show_pending();
        return true;
      case kCallDoneMessage:
        if (page) page->finish_call(lparam);
        return true;
      // DestroyWindow leads here, whoever calls it. The exit request and the dialogs let go of the
      // window, waiting workers get a cancel, and the page closes while the window handle is still
      // valid. window becomes null so that ~Host does not destroy it a second time, and the quit
      // message ends the loop in run.
      case WM_DESTROY:
        exit_request.set_window(nullptr);
        save_dialog.release_all();
        if (page) page->close();
        window = nullptr;
        PostQuitMessage(exit_code);
        result = 0;
        return true;
      default:
        return false;
    }
  }

  void fail_to_start(const std::string& error) {
    show_error(L"Unable to start Calvora Reseller: " + to_wide(error));
    // Set before DestroyWindow, which sends WM_DESTROY before it returns: that branch posts
    // exit_code, so run returns 1 instead of 0.
    exit_code = kStartFailed;
    if (window != nullptr) DestroyWindow(window);
  }

  void shut_down() {
    // Dialogs first, then workers: a worker blocked in ask_save_path could not finish its command
    // otherwise. This runs at the end of run and again in ~Host, so both steps must bear being
    // repeated.
    save_dialog.release_all();
    if (workers) workers->shut_down();
  }
};

Host::Host() : parts_(std::make_unique<Parts>()) {
  // S_FALSE (COM already set up on this thread in the same mode) counts as started and needs its
  // own CoUninitialize. A thread already in the other apartment kind fails here, and
  // open_main_window then refuses to go on.
  parts_->com_started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

Host::~Host() {
  parts_->shut_down();
  // The page must still exist here, so that WM_DESTROY can close it; it is then dropped before
  // CoUninitialize, while COM is still up.
  if (parts_->window != nullptr) DestroyWindow(parts_->window);
  parts_->page.reset();
  if (parts_->com_started) CoUninitialize();
}

SaveDialog& Host::save_dialog() { return parts_->save_dialog; }

BrowserLauncher& Host::browser_launcher() { return parts_->browser_launcher; }

ExitRequest& Host::exit_request() { return parts_->exit_request; }

Result<void> Host::open_main_window(PageSetup page) {
  if (page.assets == nullptr || page.channel == nullptr) return fail("the page setup is incomplete");
  if (parts_->window != nullptr) return fail("the main window is already open");
  if (!parts_->com_started) return fail("COM could not be started");

  auto loader = find_webview_runtime();
  if (!loader) {
    show_error(kRuntimeMissingMessage);
    return fail(loader.error());
  }
  auto user_data = user_data_folder();
  if (!user_data) return fail(user_data.error());

  try {
    parts_->workers = std::make_unique<CommandWorkers>(kCommandWorkers);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  Parts* parts = parts_.get();
  // Set before the window is created: create_main_window stores the address of messages in the
  // window, and the first messages arrive before it returns.
  parts_->messages = [parts](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    return parts->on_message(hwnd, message, wparam, lparam, result);
  };
  auto window = create_main_window(&parts_->messages);
  if (!window) return fail(window.error());
  parts_->window = window.value();
  parts_->save_dialog.attach(parts_->window);
  parts_->exit_request.set_window(parts_->window);

  parts_->page = std::make_unique<WebViewPage>(parts_->window, std::move(page), *parts_->workers,
                                               [parts](const std::string& error) { parts->fail_to_start(error); });
  if (auto started = parts_->page->start(loader.value(), user_data.value()); !started) {
    // DestroyWindow also runs the WM_DESTROY branch, which posts a quit message. run does not
    // depend on it: with window null it returns kStartFailed before it reads the queue.
    parts_->exit_request.set_window(nullptr);
    DestroyWindow(parts_->window);
    parts_->window = nullptr;
    return started;
  }
  return {};
}

int Host::run() {
  if (parts_->window == nullptr) return kStartFailed;
  MSG message{};
  int code = 0;
  for (;;) {
    // BOOL has three outcomes here: 0 for WM_QUIT, -1 for an error, anything else for a message to
    // dispatch.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The value given to PostQuitMessage: 0 after an ordinary close, 1 after fail_to_start.
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) {
      code = kStartFailed;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Before main's command table and channel go: the workers still use them.
  parts_->shut_down();
  return code;
}

}  // namespace calvora::platform
