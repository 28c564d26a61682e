/*
 * Builds the options object that a WebView2 environment is created with and that registers one
 * custom scheme for one origin. The runtime calls into these objects: it asks EnvironmentOptions
 * for its second interface, fetches the scheme registration from there, and reads the scheme's
 * properties. Both objects are reference counted, start with one reference for their creator and
 * delete themselves at zero. Strings and arrays handed out are fresh CoTaskMemAlloc blocks that
 * the receiver frees.
 */
#include "shell/platform/windows/webview_options.h"

#include <objbase.h>

#include <atomic>
#include <cstring>

namespace calvora::platform::windows {

namespace {

// The first runtime with custom scheme registrations.
constexpr wchar_t kTargetRuntimeVersion[] = L"110.0.1587.40";

// A copy the caller frees with CoTaskMemFree, as the interfaces require.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The terminating null is counted and copied too: the 13 characters of kTargetRuntimeVersion
  // take (13 + 1) * 2 = 28 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// The single scheme the shell registers; its values are fixed at construction, so the getters need
// no lock.
class SchemeRegistration final : public wv2::ICoreWebView2CustomSchemeRegistration {
 public:
  SchemeRegistration(std::wstring scheme, std::wstring origin)
      : scheme_(std::move(scheme)), origin_(std::move(origin)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, wv2::kIidCustomSchemeRegistration)) {
      *object = static_cast<wv2::ICoreWebView2CustomSchemeRegistration*>(this);
      // A pointer given out by QueryInterface carries its own reference, which the receiver
      // releases.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result of the decrement is kept in a local, because the members are gone after delete
    // and another thread may change the counter in between.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  // Accepted but ignored: the getter goes on answering TRUE.
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return S_OK; }
  // Hands out an array with one entry, the origin given at construction. The count is written only
  // after both allocations have succeeded.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    if (HRESULT copied = copy_out(origin_, &(*origins)[0]); FAILED(copied)) {
      // The caller frees nothing after a failure, so the array must be released here when its
      // string could not be copied.
      CoTaskMemFree(*origins);
      *origins = nullptr;
      return copied;
    }
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) override {
    if (has_authority == nullptr) return E_POINTER;
    *has_authority = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return S_OK; }

 private:
  std::wstring scheme_;
  std::wstring origin_;
  // Starts at one, the reference held by the EnvironmentOptions that creates it.
  std::atomic<ULONG> references_{1};
};

// One object with two interfaces and so two vtables; the single AddRef and Release below override
// both, which gives them a common count.
class EnvironmentOptions final : public wv2::ICoreWebView2EnvironmentOptions,
                                 public wv2::ICoreWebView2EnvironmentOptions4 {
 public:
  EnvironmentOptions(std::wstring scheme, std::wstring origin)
      : registration_(new SchemeRegistration(std::move(scheme), std::move(origin))) {}
  // Drops only this object's reference; the registration lives on while the runtime still holds
  // one.
  ~EnvironmentOptions() { registration_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Each branch casts to the exact base, since the two differ in address. IUnknown is answered
    // with the same base every time, as COM's identity rule demands.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, wv2::kIidEnvironmentOptions)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, wv2::kIidEnvironmentOptions4)) {
      *object = static_cast<wv2::ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(L"", value); }
  // The setters of this class refuse with E_NOTIMPL, as the options are fixed once built.
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // Names the oldest runtime the host accepts; with an older one installed, creating the
  // environment fails.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(kTargetRuntimeVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, wv2::ICoreWebView2CustomSchemeRegistration*** schemes) override {
    if (count == nullptr || schemes == nullptr) return E_POINTER;
    *schemes = static_cast<wv2::ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(wv2::ICoreWebView2CustomSchemeRegistration*)));
    if (*schemes == nullptr) return E_OUTOFMEMORY;
    // The array entry is a second owner beside registration_, so it needs its own reference;
    // without it the receiver's Release would destroy the object still held here.
    registration_->AddRef();
    (*schemes)[0] = registration_;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32,
                                                         wv2::ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  SchemeRegistration* registration_;
  std::atomic<ULONG> references_{1};
};

}  // namespace

// The caller receives the first reference and must Release it once the environment creation call
// has the options.
wv2::ICoreWebView2EnvironmentOptions* make_environment_options(const std::wstring& scheme,
                                                               const std::wstring& origin) {
  return new EnvironmentOptions(scheme, origin);
}

}  // namespace calvora::platform::windows
