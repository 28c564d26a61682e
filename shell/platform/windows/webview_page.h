// The web view of the main window on WebView2: the environment with a
// persistent user data folder and the shell's own scheme, the controller
// filling the window, the bridge script at the start of every document, the
// embedded files and the command channel answered for the shell's origin,
// and navigations and new windows outside that origin refused.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "shell/foundation/result.h"
#include "shell/platform/host.h"
#include "shell/platform/windows/com_object.h"
#include "shell/platform/windows/webview2_interfaces.h"
#include "shell/platform/windows/webview_calls.h"
#include "shell/platform/windows/webview_runtime.h"

namespace calvora::platform::windows {

class WebViewPage {
 public:
  // `on_failure` runs on the window's thread when the web view cannot be created.
  WebViewPage(HWND window, PageSetup page, CommandWorkers& workers, std::function<void(const std::string&)> on_failure);
  ~WebViewPage();
  WebViewPage(const WebViewPage&) = delete;
  WebViewPage& operator=(const WebViewPage&) = delete;

  // Starts creating the environment; the rest follows on the window's thread.
  Result<void> start(const WebViewLoader& loader, const std::filesystem::path& user_data);
  void fit_to_window();
  // For kCallDoneMessage: answers the call a worker finished.
  void finish_call(LPARAM call);
  void close();

  struct Call;

 private:
  void on_environment(wv2::ICoreWebView2Environment* environment);
  void on_controller(wv2::ICoreWebView2Controller* controller);
  HRESULT on_request(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
  void answer(wv2::ICoreWebView2WebResourceRequestedEventArgs* args, int status, const std::string& content_type,
              const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body);
  bool is_own_address(const std::wstring& uri) const;

  HWND window_;
  PageSetup page_;
  CommandWorkers& workers_;
  std::function<void(const std::string&)> on_failure_;
  std::wstring own_prefix_;  // "calvora://app/"
  ComPtr<wv2::ICoreWebView2Environment> environment_;
  ComPtr<wv2::ICoreWebView2Controller> controller_;
  ComPtr<wv2::ICoreWebView2> view_;
};

}  // namespace calvora::platform::windows
