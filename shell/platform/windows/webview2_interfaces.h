// The WebView2 COM interfaces the host uses, declared here from the public
// WebView2 Win32 reference (interface names, method order, IIDs), since no
// SDK is part of this build. Every interface lists all of its methods in
// their documented order, as the vtable layout requires; methods the host
// never calls keep their slot with a generic signature of the same size.
// A native build with the official SDK can include WebView2.h instead: the
// names and layouts here are the SDK's.
#pragma once

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

namespace calvora::platform::windows::wv2 {

// Identifies one event registration: an add_ method writes it, and the matching remove_ method
// takes it back by value. It must stay a plain 64-bit struct, because its size and passing are
// part of the binary interface.
struct EventToken {
  INT64 value;
};

// A slot the host never calls: the pointer size keeps the layout.
#define CALVORA_WV2_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name(void*) = 0
// The same for methods with two parameters. A virtual method takes one vtable entry whatever its
// parameters are, so the position of the line matters here, not the argument types. To call such a
// method, first replace its slot by the real signature in the same place.
#define CALVORA_WV2_SLOT2(name) virtual HRESULT STDMETHODCALLTYPE name(void*, void*) = 0

// Passed to the filter methods of ICoreWebView2 as a 32-bit integer; the value 0 matches requests
// of every kind, such as documents, scripts and images.
enum WebResourceContext { kWebResourceContextAll = 0 };

// Declared ahead because the interfaces below name each other in pointer parameters before they
// are defined.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpHeadersCollectionIterator;

// Nine properties, each a getter followed by its setter. The three IUnknown methods fill entries 0
// to 2, so get_IsScriptEnabled is entry 3 and put_IsScriptEnabled entry 4; dropping an unused
// getter would shift every setter after it onto the wrong method.
struct ICoreWebView2Settings : IUnknown {
  CALVORA_WV2_SLOT(get_IsScriptEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_IsWebMessageEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_AreDefaultScriptDialogsEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_IsStatusBarEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_AreDevToolsEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_AreDefaultContextMenusEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_AreHostObjectsAllowed);
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) = 0;
  CALVORA_WV2_SLOT(get_IsZoomControlEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) = 0;
  CALVORA_WV2_SLOT(get_IsBuiltInErrorPageEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) = 0;
};

// The headers of an intercepted request, read by name or walked with an iterator.
struct ICoreWebView2HttpRequestHeaders : IUnknown {
  // The string is allocated for the caller, who frees it with CoTaskMemFree; this holds for the
  // LPWSTR* results of the other WebView2 objects too.
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  CALVORA_WV2_SLOT2(GetHeaders);
  CALVORA_WV2_SLOT2(Contains);
  CALVORA_WV2_SLOT2(SetHeader);
  CALVORA_WV2_SLOT(RemoveHeader);
  virtual HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;
};

// A cursor over the headers: test get_HasCurrentHeader first, read with GetCurrentHeader, then
// step with MoveNext, which reports through has_next whether another header follows.
struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
  // Both strings belong to the caller and are freed separately.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;
};

// What the page asked for: address, method, body and headers. The stream and the headers object
// come with a reference that the caller must release.
struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  CALVORA_WV2_SLOT(put_Uri);
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  CALVORA_WV2_SLOT(put_Method);
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  CALVORA_WV2_SLOT(put_Content);
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// Only slots, because the host can treat a response as opaque: CreateWebResourceResponse makes it
// complete with status, headers and body, and put_Response hands it over.
struct ICoreWebView2WebResourceResponse : IUnknown {
  CALVORA_WV2_SLOT(get_Content);
  CALVORA_WV2_SLOT(put_Content);
  CALVORA_WV2_SLOT(get_Headers);
  CALVORA_WV2_SLOT(get_StatusCode);
  CALVORA_WV2_SLOT(put_StatusCode);
  CALVORA_WV2_SLOT(get_ReasonPhrase);
  CALVORA_WV2_SLOT(put_ReasonPhrase);
};

// Keeps an event open after its handler has returned. Complete() must be called once the response
// is set; until then the page's request stays pending, so error paths need it as well.
struct ICoreWebView2Deferral : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// One intercepted request and the place for its answer. A handler either calls put_Response before
// it returns, or takes a deferral, keeps a reference to these arguments, and answers later.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  CALVORA_WV2_SLOT(get_Response);
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  // Has to be called inside the handler; once Invoke has returned without a deferral, the request
  // goes on without waiting for an answer.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  CALVORA_WV2_SLOT(get_ResourceContext);
};

// Describes a navigation that is about to begin. It offers no deferral, so the decision to cancel
// has to be made before the handler returns.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  CALVORA_WV2_SLOT(get_IsUserInitiated);
  CALVORA_WV2_SLOT(get_IsRedirected);
  CALVORA_WV2_SLOT(get_RequestHeaders);
  CALVORA_WV2_SLOT(get_Cancel);
  // TRUE stops the navigation; if it is not called, the navigation goes ahead.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  CALVORA_WV2_SLOT(get_NavigationId);
};

// Raised when a page asks for a new window, for example through window.open or a link with
// target="_blank".
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  CALVORA_WV2_SLOT(get_Uri);
  CALVORA_WV2_SLOT(put_NewWindow);
  CALVORA_WV2_SLOT(get_NewWindow);
  // TRUE without a window supplied through put_NewWindow means that no window opens; left FALSE,
  // WebView2 opens a popup window of its own.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  CALVORA_WV2_SLOT(get_Handled);
  CALVORA_WV2_SLOT(get_IsUserInitiated);
  CALVORA_WV2_SLOT(GetDeferral);
  CALVORA_WV2_SLOT(get_WindowFeatures);
};

// Event handlers and completion handlers: implemented by the host.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // Called once when creation has ended. The result must be checked before the environment is
  // used, and a handler that keeps the pointer after the call needs its own AddRef.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  // The same rules as for the environment: check the result first, and take a reference to keep
  // the controller, since releasing the last one closes the web view.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  // Both pointers are borrowed for the length of the call; an answer given later needs references
  // of its own to whatever it still uses.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  // Serves both add_NavigationStarting and add_FrameNavigationStarting. Neither parameter tells
  // which of the two events fired, so a handler that must distinguish them needs separate
  // instances.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  // The id names the added script for a later removal. It is the runtime's string, valid during
  // the call and not to be freed here.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};

// The web view itself. Entries count on from IUnknown: get_Settings is 3, get_Source 4, Navigate
// 5. Each add_ method is followed directly by its remove_ partner, and a line added, lost or
// swapped anywhere makes the later calls land in other methods without a compile error.
struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  CALVORA_WV2_SLOT(get_Source);
  // Only starts the navigation and returns. Handlers, filters and start-up scripts that must cover
  // the first page have to be in place before this call.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  CALVORA_WV2_SLOT(NavigateToString);
  // The web view keeps its own reference to the handler until it is removed, so the host may
  // release its reference after a successful call.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken token) = 0;
  CALVORA_WV2_SLOT2(add_ContentLoading);
  CALVORA_WV2_SLOT(remove_ContentLoading);
  CALVORA_WV2_SLOT2(add_SourceChanged);
  CALVORA_WV2_SLOT(remove_SourceChanged);
  CALVORA_WV2_SLOT2(add_HistoryChanged);
  CALVORA_WV2_SLOT(remove_HistoryChanged);
  CALVORA_WV2_SLOT2(add_NavigationCompleted);
  CALVORA_WV2_SLOT(remove_NavigationCompleted);
  // The counterpart for iframes: the event above covers the top-level document only, so a rule for
  // every navigation has to be registered with both.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken token) = 0;
  CALVORA_WV2_SLOT2(add_FrameNavigationCompleted);
  CALVORA_WV2_SLOT(remove_FrameNavigationCompleted);
  CALVORA_WV2_SLOT2(add_ScriptDialogOpening);
  CALVORA_WV2_SLOT(remove_ScriptDialogOpening);
  CALVORA_WV2_SLOT2(add_PermissionRequested);
  CALVORA_WV2_SLOT(remove_PermissionRequested);
  CALVORA_WV2_SLOT2(add_ProcessFailed);
  CALVORA_WV2_SLOT(remove_ProcessFailed);
  // The script runs in each document created afterwards, before the page's own scripts, but not in
  // one already loaded. Registration is asynchronous and ends with the handler's Invoke.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  CALVORA_WV2_SLOT(RemoveScriptToExecuteOnDocumentCreated);
  CALVORA_WV2_SLOT2(ExecuteScript);
  // Three parameters, so neither slot macro fits; the line still takes exactly one entry. The int
  // stands for the image format enumeration.
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int, void*, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  CALVORA_WV2_SLOT(PostWebMessageAsJson);
  CALVORA_WV2_SLOT(PostWebMessageAsString);
  CALVORA_WV2_SLOT2(add_WebMessageReceived);
  CALVORA_WV2_SLOT(remove_WebMessageReceived);
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(void*, void*, void*) = 0;
  CALVORA_WV2_SLOT(get_BrowserProcessId);
  CALVORA_WV2_SLOT(get_CanGoBack);
  CALVORA_WV2_SLOT(get_CanGoForward);
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  CALVORA_WV2_SLOT2(GetDevToolsProtocolEventReceiver);
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken token) = 0;
  CALVORA_WV2_SLOT2(add_DocumentTitleChanged);
  CALVORA_WV2_SLOT(remove_DocumentTitleChanged);
  CALVORA_WV2_SLOT(get_DocumentTitle);
  CALVORA_WV2_SLOT2(AddHostObjectToScript);
  CALVORA_WV2_SLOT(RemoveHostObjectFromScript);
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  CALVORA_WV2_SLOT2(add_ContainsFullScreenElementChanged);
  CALVORA_WV2_SLOT(remove_ContainsFullScreenElementChanged);
  CALVORA_WV2_SLOT(get_ContainsFullScreenElement);
  // Registering the handler is not enough: the event fires only for addresses that match a filter
  // added with AddWebResourceRequestedFilter.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  // Needs the same address and context that were given when the filter was added.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  CALVORA_WV2_SLOT2(add_WindowCloseRequested);
  CALVORA_WV2_SLOT(remove_WindowCloseRequested);
};

// Ties a web view to its parent window: visibility, size, focus and lifetime. The page's content
// is reached through get_CoreWebView2.
struct ICoreWebView2Controller : IUnknown {
  CALVORA_WV2_SLOT(get_IsVisible);
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is passed by value in the parent window's client coordinates. The web view does
  // not follow its parent's size, so it has to be set again on each resize.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  CALVORA_WV2_SLOT(get_ZoomFactor);
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  CALVORA_WV2_SLOT2(add_ZoomFactorChanged);
  CALVORA_WV2_SLOT(remove_ZoomFactorChanged);
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
  // The int stands in for the focus reason enumeration, which has the same size.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  CALVORA_WV2_SLOT2(add_MoveFocusRequested);
  CALVORA_WV2_SLOT(remove_MoveFocusRequested);
  CALVORA_WV2_SLOT2(add_GotFocus);
  CALVORA_WV2_SLOT(remove_GotFocus);
  CALVORA_WV2_SLOT2(add_LostFocus);
  CALVORA_WV2_SLOT(remove_LostFocus);
  CALVORA_WV2_SLOT2(add_AcceleratorKeyPressed);
  CALVORA_WV2_SLOT(remove_AcceleratorKeyPressed);
  CALVORA_WV2_SLOT(get_ParentWindow);
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  // To be called when the parent window moves, so that popups and dialogs of the web view appear
  // in the right place.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the web view down; the controller and its web view are of no use afterwards, so it
  // belongs at the end of the window's life.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Returns a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// The browser environment: it creates the web views and also the responses for intercepted
// requests, so the host has to keep it as long as it answers requests.
struct ICoreWebView2Environment : IUnknown {
  // Returns before the controller exists. The controller arrives in the handler through the
  // creating thread's message loop, so blocking that thread to wait for it would hang.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // The headers are one string of "Name: value" lines separated by line breaks. The finished
  // response comes back with a reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
  CALVORA_WV2_SLOT(get_BrowserVersionString);
  CALVORA_WV2_SLOT2(add_NewBrowserVersionAvailable);
  CALVORA_WV2_SLOT(remove_NewBrowserVersionAvailable);
};

// Implemented by the host: the options of the environment, and the
// registration of the shell's own scheme.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // Here the runtime is the caller and the host's object answers, so these methods have full
  // signatures instead of slots. Strings returned by the getters must come from CoTaskMemAlloc, as
  // the runtime frees them.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// Describes one custom scheme: its name, whether it counts as a secure context, which origins may
// use it, and whether its addresses have a host part.
struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) = 0;
  // Returns an array of strings; the array and each string are separate CoTaskMemAlloc blocks, all
  // freed by the caller.
  virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has_authority) = 0;
};

// Derives from IUnknown and not from ICoreWebView2EnvironmentOptions, so an options object has to
// implement both and hand this one out through QueryInterface. Without it the runtime learns of no
// custom schemes.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  // The array is allocated with CoTaskMemAlloc, and each pointer in it carries a reference that
  // passes to the caller.
  virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                                 ICoreWebView2CustomSchemeRegistration*** schemes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                                 ICoreWebView2CustomSchemeRegistration** schemes) = 0;
};

#undef CALVORA_WV2_SLOT
#undef CALVORA_WV2_SLOT2

// The IIDs the host answers for in QueryInterface (its own objects) or asks for.
inline constexpr IID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// Each of these has to match its interface exactly: one wrong digit still compiles, but
// QueryInterface then refuses the request at run time.
inline constexpr IID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr IID kIidWebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
// One id for the top-level and the frame event, since both take the same handler type.
inline constexpr IID kIidNavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr IID kIidNewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr IID kIidAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr IID kIidEnvironmentOptions = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
// Answered by the same object as kIidEnvironmentOptions, but with a different pointer, as the two
// interfaces have separate vtables.
inline constexpr IID kIidEnvironmentOptions4 = {
    0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}};
inline constexpr IID kIidCustomSchemeRegistration = {
    0xd60ac92c, 0x37a6, 0x4b26, {0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb}};

// WebView2Loader.dll's two entry points, loaded at run time.
using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionString = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

}  // namespace calvora::platform::windows::wv2
