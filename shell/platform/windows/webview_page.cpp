/*
 * Builds the web view in asynchronous steps: start() asks for the environment, its handler asks
 * for the controller, and on_controller() registers the handlers and the bridge script before the
 * first navigation. Requests under the shell's prefix then reach on_request(), which serves an
 * embedded file or authorizes a command and runs it at once or on a worker. A worker's result
 * returns through kCallDoneMessage, whose LPARAM finish_call() turns back into an answer on the
 * window's thread. close() drops the COM objects, after which answer() does nothing.
 */
#include "shell/platform/windows/webview_page.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "shell/bridge/command_channel.h"
#include "shell/platform/windows/wide_text.h"
#include "shell/platform/windows/webview_options.h"

namespace calvora::platform::windows {

namespace {

// 256u << 20 is 268,435,456 bytes. read_body() tests the limit after a chunk is appended, so the
// buffer can pass it by up to one chunk before the call is refused.
constexpr std::size_t kMaxCallBodyBytes = 256u << 20;  // as on Linux: an installer with room to spare
constexpr ULONG kReadChunkBytes = 1u << 20;
constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// The callback's argument types are named at the call and the lambda's type is deduced. The result
// is a raw pointer with a reference of its own, so callers Release() it once they have handed it
// over.
template <class Interface, class... Arguments, class Function>
Interface* make_handler(const IID& iid, Function function) {
  return new Handler<Interface, Function, Arguments...>(iid, std::move(function));
}

// Takes over a string the callee allocated with the COM allocator: it is copied first, then freed,
// and must not be used afterwards. Null gives an empty string.
std::wstring take_text(LPWSTR text) {
  std::wstring copy = text != nullptr ? std::wstring(text) : std::wstring();
  if (text != nullptr) CoTaskMemFree(text);
  return copy;
}

// The cast keeps the bits, which is the form FormatMessage expects: 0x80070005 is negative as an
// HRESULT and 2147942405 as a DWORD.
std::string hresult_text(HRESULT result) { return system_error_text(static_cast<DWORD>(result)); }

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 400: return L"Bad Request";
    case 403: return L"Forbidden";
    case 404: return L"Not Found";
    case 405: return L"Method Not Allowed";
    case 413: return L"Payload Too Large";
    case 500: return L"Internal Server Error";
    case 503: return L"Service Unavailable";
    // A status without a case still goes out, with an empty phrase.
    default: return L"";
  }
}

// The name must be given in lower case, because on_request() stores the keys that way. An absent
// field gives nullopt, which stays distinct from one with an empty value.
std::optional<std::string> header(const std::map<std::string, std::string>& headers, const char* name) {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The body, or the refusal that replaces it.
std::optional<std::vector<std::uint8_t>> read_body(IStream* stream, bridge::ChannelReply& refusal) {
  std::vector<std::uint8_t> body;
  // A request without content is a valid call with an empty body.
  if (stream == nullptr) return body;
  for (;;) {
    const std::size_t start = body.size();
    body.resize(start + kReadChunkBytes);
    ULONG read = 0;
    const HRESULT result = stream->Read(body.data() + start, kReadChunkBytes, &read);
    // Cut back to what was really read, so that the zeros added by the resize above never count as
    // data or towards the limit.
    body.resize(start + read);
    if (FAILED(result)) {
      refusal = {400, std::string(kTextType), "The call could not be read: " + hresult_text(result)};
      return std::nullopt;
    }
    if (body.size() > kMaxCallBodyBytes) {
      refusal = {413, std::string(kTextType), "The call is too large"};
      return std::nullopt;
    }
    // A short read may report S_FALSE or only come back with 0 bytes on the next pass; either ends
    // the body. 2.5 MiB can arrive as 1, 1 and 0.5 MiB.
    if (result == S_FALSE || read == 0) return body;
  }
}

// The bridge is installed only in the shell's own documents: the script that
// the runtime runs in every frame checks the address first.
std::wstring bridge_for_own_documents(const std::string& script, std::wstring_view own_prefix) {
  // The prefix is placed in a JavaScript string literal as it stands, so scheme and host must hold
  // no quote or backslash. The script sits inside the if block, so its let and const declarations
  // stay local to it.
  return L"if (String(globalThis.location && globalThis.location.href).startsWith(\"" + std::wstring(own_prefix) +
         L"\")) {\n" + to_wide(script) + L"\n}\n";
}

}  // namespace

// One command call on its way from on_request() to a worker and back. The worker uses channel,
// command, head, body and reply; args and deferral are COM objects for the window's thread.
// channel and command are borrowed and must outlive the call.
struct WebViewPage::Call {
  ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<wv2::ICoreWebView2Deferral> deferral;
  const bridge::CommandChannel* channel = nullptr;
  const bridge::Command* command = nullptr;
  bridge::ChannelRequestHead head;
  std::vector<std::uint8_t> body;
  bridge::ChannelReply reply;
};

WebViewPage::WebViewPage(HWND window, PageSetup page, CommandWorkers& workers,
                         std::function<void(const std::string&)> on_failure)
    : window_(window), page_(std::move(page)), workers_(workers), on_failure_(std::move(on_failure)) {
  own_prefix_ = to_wide(std::string(page_.scheme) + "://" + std::string(page_.host) + "/");
}

WebViewPage::~WebViewPage() { close(); }

Result<void> WebViewPage::start(const WebViewLoader& loader, const std::filesystem::path& user_data) {
  const std::wstring origin = own_prefix_.substr(0, own_prefix_.size() - 1);
  auto* options = make_environment_options(to_wide(page_.scheme), origin);
  auto* handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                               wv2::ICoreWebView2Environment*>(
      wv2::kIidEnvironmentCompletedHandler, [this](HRESULT result, wv2::ICoreWebView2Environment* environment) {
        if (FAILED(result) || environment == nullptr) {
          on_failure_("the WebView2 environment could not be created: " + hresult_text(result));
        } else {
          on_environment(environment);
        }
        return S_OK;
      });
  const HRESULT started = loader.create_environment(nullptr, user_data.c_str(), options, handler);
  // Only the references made here are given up; the runtime holds its own on the handler until it
  // has called it.
  handler->Release();
  options->Release();
  // A failure to begin is returned to the caller; one that shows up later can only go to
  // on_failure_.
  if (FAILED(started)) return fail("the WebView2 environment could not be created: " + hresult_text(started));
  return {};
}

void WebViewPage::on_environment(wv2::ICoreWebView2Environment* environment) {
  // Kept beyond this callback because answer() needs the environment to create its responses.
  environment_ = ComPtr<wv2::ICoreWebView2Environment>::share(environment);
  auto* handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                               wv2::ICoreWebView2Controller*>(
      wv2::kIidControllerCompletedHandler, [this](HRESULT result, wv2::ICoreWebView2Controller* controller) {
        if (FAILED(result) || controller == nullptr) {
          on_failure_("the web view could not be created: " + hresult_text(result));
        } else {
          on_controller(controller);
        }
        return S_OK;
      });
  const HRESULT started = environment->CreateCoreWebView2Controller(window_, handler);
  handler->Release();
  if (FAILED(started)) on_failure_("the web view could not be created: " + hresult_text(started));
}

void WebViewPage::on_controller(wv2::ICoreWebView2Controller* controller) {
  controller_ = ComPtr<wv2::ICoreWebView2Controller>::share(controller);
  if (FAILED(controller->get_CoreWebView2(view_.put())) || !view_) {
    on_failure_("the web view could not be created");
    return;
  }
  ComPtr<wv2::ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
    // Settings are best effort: without them the view still starts. With host objects and web
    // messages off, the page reaches the shell through requests to the command channel.
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
  }
  fit_to_window();

  // One token serves for all registrations and is overwritten by the next, since no handler is
  // removed one by one.
  wv2::EventToken token{};
  auto* requests = make_handler<wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2*,
                                wv2::ICoreWebView2WebResourceRequestedEventArgs*>(
      wv2::kIidWebResourceRequestedEventHandler,
      [this](wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) { return on_request(args); });
  view_->add_WebResourceRequested(requests, &token);
  requests->Release();
  view_->AddWebResourceRequestedFilter((own_prefix_ + L"*").c_str(), wv2::kWebResourceContextAll);

  // Only the shell's own pages, in the window and in its frames.
  auto* navigations = make_handler<wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NavigationStartingEventArgs*>(
      wv2::kIidNavigationStartingEventHandler,
      [this](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        // An address that cannot be read is cancelled like a foreign one.
        if (FAILED(args->get_Uri(&uri)) || !is_own_address(take_text(uri))) args->put_Cancel(TRUE);
        return S_OK;
      });
  view_->add_NavigationStarting(navigations, &token);
  view_->add_FrameNavigationStarting(navigations, &token);
  navigations->Release();

  // No second window: the page opens links through open_external.
  auto* new_windows = make_handler<wv2::ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NewWindowRequestedEventArgs*>(
      wv2::kIidNewWindowRequestedEventHandler,
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
        // Marked as handled with no window supplied, the request opens nothing.
        args->put_Handled(TRUE);
        return S_OK;
      });
  view_->add_NewWindowRequested(new_windows, &token);
  new_windows->Release();

  // Navigate once the bridge is in place for the first document.
  const std::wstring script = bridge_for_own_documents(page_.bridge_script, own_prefix_);
  // The script is registered asynchronously, so navigating from this handler keeps the first
  // document from loading without the bridge. view_ is tested because close() may have run in the
  // meantime.
  auto* added = make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
      wv2::kIidAddScriptCompletedHandler, [this](HRESULT result, LPCWSTR) {
        if (FAILED(result)) {
          on_failure_("the bridge could not be installed: " + hresult_text(result));
        } else if (view_) {
          view_->Navigate(to_wide(page_.start_url).c_str());
        }
        return S_OK;
      });
  view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added);
  added->Release();
}

bool WebViewPage::is_own_address(const std::wstring& uri) const { return uri.starts_with(own_prefix_); }

HRESULT WebViewPage::on_request(wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw_uri = nullptr;
  request->get_Uri(&raw_uri);
  const std::wstring uri = take_text(raw_uri);
  if (!is_own_address(uri)) {
    answer(args, 404, std::string(kTextType), {}, "Unknown host");
    return S_OK;
  }
  // The path stays percent-encoded: names are matched literally.
  std::wstring path = uri.substr(own_prefix_.size() - 1);
  // Query and fragment are dropped: "/a%20b?x=1#y" becomes "/a%20b". With neither present,
  // find_first_of gives npos and the whole path stays.
  path = path.substr(0, path.find_first_of(L"?#"));
  std::string path_text;
  try {
    // An unpaired surrogate makes to_utf8() throw; the exception is turned into a reply here
    // because it must not cross the COM callback.
    path_text = to_utf8(path);
  } catch (const std::range_error&) {
    answer(args, 400, std::string(kTextType), {}, "Malformed address");
    return S_OK;
  }

  if (!path_text.starts_with(bridge::kChannelPathPrefix)) {
    const auto file = page_.assets->serve(path_text);
    answer(args, file.status, file.content_type, file.headers, file.body);
    return S_OK;
  }

  // Owned here until a worker takes it, so the early returns below free it.
  auto call = std::make_unique<Call>();
  call->channel = page_.channel;
  call->head.from_own_view = true;  // the only web view, and the request came through it
  LPWSTR method = nullptr;
  request->get_Method(&method);
  try {
    call->head.method = to_utf8(take_text(method));
    call->head.path = path_text;
    ComPtr<wv2::ICoreWebView2HttpRequestHeaders> headers;
    ComPtr<wv2::ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (SUCCEEDED(request->get_Headers(headers.put())) && headers &&
        SUCCEEDED(headers->GetIterator(iterator.put())) && iterator) {
      BOOL more = FALSE;
      iterator->get_HasCurrentHeader(&more);
      while (more) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (FAILED(iterator->GetCurrentHeader(&name, &value))) break;
        const std::string key = lower_ascii(to_utf8(take_text(name)));
        const std::string text = to_utf8(take_text(value));
        // Keys are lower case, so "X-A: 1" and "x-a: 2" meet in one entry with the value "1, 2".
        auto [entry, added] = call->head.headers.try_emplace(key, text);
        if (!added) entry->second += ", " + text;  // a repeated field is one list, as in HTTP
        if (FAILED(iterator->MoveNext(&more))) break;
      }
    }
  } catch (const std::range_error&) {
    answer(args, 400, std::string(kTextType), {}, "The call could not be read");
    return S_OK;
  }
  call->head.origin = header(call->head.headers, "origin");
  call->head.referer = header(call->head.headers, "referer");

  // Authorization needs only the head, so a refused call is answered before its body is read.
  auto decision = page_.channel->authorize(call->head);
  if (auto* refused = std::get_if<bridge::ChannelReply>(&decision)) {
    answer(args, refused->status, refused->content_type, {}, refused->body);
    return S_OK;
  }
  call->command = std::get<const bridge::Command*>(decision);

  ComPtr<IStream> content;
  request->get_Content(content.put());
  bridge::ChannelReply refusal;
  auto body = read_body(content.get(), refusal);
  if (!body) {
    answer(args, refusal.status, refusal.content_type, {}, refusal.body);
    return S_OK;
  }
  call->body = std::move(*body);

  // Answered before the handler returns, so no deferral is needed; the window's thread is busy
  // until the command ends.
  if (call->command->runs_on == bridge::RunsOn::main_thread) {
    const auto reply = call->channel->run(*call->command, call->head, std::move(call->body));
    answer(args, reply.status, reply.content_type, {}, reply.body);
    return S_OK;
  }
  // The worker's answer comes after this handler has returned: the shared reference keeps args
  // alive, and the deferral keeps the request open until Complete().
  call->args = ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs>::share(args);
  if (FAILED(args->GetDeferral(call->deferral.put())) || !call->deferral) {
    answer(args, 503, std::string(kTextType), {}, "The call could not be started");
    return S_OK;
  }
  // Ownership passes to the worker as a raw pointer, then through the message to finish_call().
  // After a successful push nothing here may touch it. The task captures the window handle rather
  // than this, so it does not depend on the page object.
  Call* queued = call.release();
  const HWND window = window_;
  const bool pushed = workers_.push([queued, window] {
    queued->reply = queued->channel->run(*queued->command, queued->head, std::move(queued->body));
    // The COM objects are released on the window's thread only: when the
    // window is gone (the shell is ending), the call is left as it is.
    PostMessageW(window, kCallDoneMessage, 0, reinterpret_cast<LPARAM>(queued));
  });
  if (!pushed) {
    // The queue did not take the task, so ownership comes back here, and the open request is
    // answered and completed at once.
    std::unique_ptr<Call> dropped(queued);
    answer(args, 503, std::string(kTextType), {}, "The shell is closing");
    dropped->deferral->Complete();
  }
  return S_OK;
}

void WebViewPage::finish_call(LPARAM finished) {
  // Takes back the pointer released in on_request(), so a message may be passed in only once. The
  // response has to be set before Complete(), which lets the runtime go on with the request.
  std::unique_ptr<Call> call(reinterpret_cast<Call*>(finished));
  if (call == nullptr) return;
  answer(call->args.get(), call->reply.status, call->reply.content_type, {}, call->reply.body);
  call->deferral->Complete();
}

void WebViewPage::answer(wv2::ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                         const std::string& content_type,
                         const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  // After close() there is nothing to create a response with; a late finish_call() still completes
  // its deferral and frees the call.
  if (!environment_) return;
  ComPtr<IStream> stream;
  *stream.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  // Lines are joined by CRLF with none at the end, and the content type comes first.
  std::string header_lines = "Content-Type: " + content_type;
  for (const auto& [name, value] : headers) header_lines += "\r\n" + name + ": " + value;
  ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(stream.get(), status, reason_phrase(status),
                                                        to_wide(header_lines).c_str(), response.put()))) {
    args->put_Response(response.get());
  }
}

void WebViewPage::fit_to_window() {
  // May be called before the controller exists; on_controller() fits the view itself once it has
  // one.
  if (!controller_) return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebViewPage::close() {
  // The controller is closed before the references go. A second call, such as the destructor's
  // after an explicit close(), finds null pointers and does nothing.
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  environment_.reset();
}

}  // namespace calvora::platform::windows
