/*
 * Loads the WebView2 loader, resolves its two entry points and asks it for a runtime version, so
 * that a missing runtime is reported before any environment is created.
 */
#include "shell/platform/windows/webview_runtime.h"

#include <objbase.h>

namespace calvora::platform::windows {

namespace {

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

}  // namespace

Result<WebViewLoader> find_webview_runtime() {
  // From the executable's folder only, never from the working folder.
  HMODULE module = LoadLibraryExW(kLoaderName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  if (module == nullptr) return fail("WebView2Loader.dll was not found beside the executable");
  WebViewLoader loader;
  // On success the module stays loaded, because create_environment points into it; the failures
  // below free it.
  loader.module = module;
  loader.create_environment = reinterpret_cast<wv2::CreateEnvironmentWithOptions>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  const auto version_of = reinterpret_cast<wv2::GetAvailableBrowserVersionString>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (loader.create_environment == nullptr || version_of == nullptr) {
    FreeLibrary(module);
    return fail("WebView2Loader.dll is damaged");
  }
  LPWSTR version = nullptr;
  const HRESULT found = version_of(nullptr, &version);
  // A runtime counts as installed only if the call succeeds and yields a non-empty version; the
  // string is freed either way.
  const bool installed = SUCCEEDED(found) && version != nullptr && version[0] != L'\0';
  if (version != nullptr) CoTaskMemFree(version);
  if (!installed) {
    FreeLibrary(module);
    return fail("the Microsoft Edge WebView2 Runtime is not installed");
  }
  return loader;
}

}  // namespace calvora::platform::windows
