// What can run of the WebView2 host without the runtime: the environment
// options the runtime reads (the shell's scheme registration), and the
// report of a missing runtime.
#include "shell/platform/windows/webview_options.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

#include "shell/platform/windows/webview_runtime.h"

namespace calvora::platform::windows {
namespace {

std::wstring take(LPWSTR text) {
  std::wstring copy = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

TEST(WebViewOptionsTest, RegisterTheShellsSchemeAsSecureWithAHostForItsOwnOriginOnly) {
  auto* options = make_environment_options(L"calvora", L"calvora://app");
  LPWSTR version = nullptr;
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&version), S_OK);
  EXPECT_FALSE(take(version).empty());

  wv2::ICoreWebView2EnvironmentOptions4* schemes = nullptr;
  ASSERT_EQ(options->QueryInterface(wv2::kIidEnvironmentOptions4, reinterpret_cast<void**>(&schemes)), S_OK);
  UINT32 count = 0;
  wv2::ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
  ASSERT_EQ(count, 1u);
  auto* registration = registrations[0];
  CoTaskMemFree(registrations);

  LPWSTR name = nullptr;
  registration->get_SchemeName(&name);
  EXPECT_EQ(take(name), L"calvora");
  BOOL secure = FALSE;
  BOOL authority = FALSE;
  registration->get_TreatAsSecure(&secure);
  registration->get_HasAuthorityComponent(&authority);
  EXPECT_TRUE(secure);
  EXPECT_TRUE(authority);
  UINT32 origin_count = 0;
  LPWSTR* origins = nullptr;
  ASSERT_EQ(registration->GetAllowedOrigins(&origin_count, &origins), S_OK);
  ASSERT_EQ(origin_count, 1u);
  EXPECT_EQ(take(origins[0]), L"calvora://app");
  CoTaskMemFree(origins);

  // The same object answers for both interfaces; nothing else.
  void* other = nullptr;
  EXPECT_EQ(options->QueryInterface(wv2::kIidCustomSchemeRegistration, &other), E_NOINTERFACE);
  EXPECT_EQ(registration->Release(), 1u);  // the options still hold it
  schemes->Release();
  EXPECT_EQ(options->Release(), 0u);
}

TEST(WebViewRuntimeTest, AMissingLoaderOrRuntimeIsReportedNotCrashedOn) {
  // No WebView2Loader.dll beside the test program, and no runtime under wine.
  const auto runtime = find_webview_runtime();
  ASSERT_FALSE(runtime);
  EXPECT_FALSE(runtime.error().empty());
  EXPECT_NE(std::wstring(kRuntimeMissingMessage).find(L"WebView2 Runtime"), std::wstring::npos);
}

}  // namespace
}  // namespace calvora::platform::windows
