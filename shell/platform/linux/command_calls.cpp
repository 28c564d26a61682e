/*
 * Takes a channel request from the check of its head to its reply. handle() has the channel
 * authorize the head first; a main-thread command then runs on the spot, while a worker command
 * passes through an idle callback, the thread pool and a last callback that replies on the main
 * loop. One Call carries the request, the body streams and the reply along that path. A null
 * workers_ means closed, and new requests then get a 503.
 */
#include "shell/platform/linux/command_calls.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "shell/platform/linux/request_body.h"
#include "shell/platform/linux/scheme_reply.h"

namespace calvora::platform::linux_gtk {

namespace {

constexpr std::string_view kReplyTextType = "text/plain; charset=utf-8";

bridge::ChannelReply refusal(int status, std::string text) {
  return bridge::ChannelReply{status, std::string(kReplyTextType), std::move(text)};
}

// Lower-casing lets header() find "origin" however the name was spelled; "Accept: a" and "accept:
// b" end up as one entry, "a, b".
void collect_header(const char* name, const char* value, gpointer target) {
  auto& headers = *static_cast<std::map<std::string, std::string>*>(target);
  gchar* lower = g_ascii_strdown(name, -1);
  auto [entry, added] = headers.try_emplace(lower, value);
  if (!added) entry->second += std::string(", ") + value;  // a repeated field is one list, as in HTTP
  g_free(lower);
}

std::optional<std::string> header(const std::map<std::string, std::string>& headers, const char* name) {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

bridge::ChannelRequestHead read_head(WebKitURISchemeRequest* request, std::string path, WebKitWebView* own_view) {
  bridge::ChannelRequestHead head;
  // Stays false until set_own_view() has supplied a view, even for a request that carries no view.
  head.from_own_view = own_view != nullptr && webkit_uri_scheme_request_get_web_view(request) == own_view;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  head.method = method != nullptr ? method : "";
  head.path = std::move(path);
  if (SoupMessageHeaders* fields = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(fields, collect_header, &head.headers);
  }
  head.origin = header(head.headers, "origin");
  head.referer = header(head.headers, "referer");
  return head;
}

void finish(WebKitURISchemeRequest* request, const bridge::ChannelReply& reply) {
  finish_with_body(request, reply.status, reply.content_type, {}, reply.body);
}

}  // namespace

// Travels through GLib callbacks as a raw pointer, since they carry only a gpointer; start_on_idle
// and finish_on_main wrap it again, and the latter frees it after replying.
struct CommandCalls::Call {
  CommandCalls* owner = nullptr;
  const bridge::CommandChannel* channel = nullptr;
  WebKitURISchemeRequest* request = nullptr;  // a reference of our own
  GInputStream* sizing = nullptr;             // owned; counted for the body's length
  GInputStream* body = nullptr;               // owned; then read; both null without a body
  bridge::ChannelRequestHead head;
  const bridge::Command* command = nullptr;
  bridge::ChannelReply reply;

  ~Call() {
    g_clear_object(&sizing);
    g_clear_object(&body);
    g_clear_object(&request);
  }

  // Runs on the main thread or a worker and only fills in reply; sending it is left to the main
  // thread. The streams are let go before the command starts, so a command that waits on a dialog
  // does not hold them.
  void run() {
    auto body_or_refusal = read_request_body(sizing, body, kMaxCallBodyBytes);
    g_clear_object(&sizing);
    g_clear_object(&body);
    if (auto* refused = std::get_if<BodyRefusal>(&body_or_refusal)) {
      reply = refusal(refused->status, std::move(refused->text));
    } else {
      reply = channel->run(*command, head, std::move(std::get<std::vector<std::uint8_t>>(body_or_refusal)));
    }
  }
};

namespace {

gboolean finish_on_main(gpointer data) {
  std::unique_ptr<CommandCalls::Call> call(static_cast<CommandCalls::Call*>(data));
  finish(call->request, call->reply);
  return G_SOURCE_REMOVE;
}

gboolean start_on_idle(gpointer data) {
  auto* call = static_cast<CommandCalls::Call*>(data);
  call->owner->start_on_worker(std::unique_ptr<CommandCalls::Call>(call));
  return G_SOURCE_REMOVE;
}

void run_on_worker(gpointer data, gpointer) {
  auto* call = static_cast<CommandCalls::Call*>(data);
  call->run();
  // The main thread holds the default context for the whole run, so this
  // always queues onto the loop rather than running here.
  g_main_context_invoke(nullptr, finish_on_main, call);
}

}  // namespace

CommandCalls::CommandCalls(const bridge::CommandChannel& channel) : channel_(channel) {
  GError* error = nullptr;
  // FALSE makes the pool non-exclusive: threads are taken as calls arrive, at most four at once,
  // and further calls queue.
  workers_ = g_thread_pool_new(run_on_worker, nullptr, kCommandWorkers, FALSE, &error);
  if (workers_ == nullptr) {
    std::string text = std::string("no worker threads: ") + (error != nullptr ? error->message : "");
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
}

CommandCalls::~CommandCalls() { shut_down(); }

void CommandCalls::set_own_view(WebKitWebView* view) { own_view_ = view; }

void CommandCalls::handle(WebKitURISchemeRequest* request, std::string path) {
  if (workers_ == nullptr) {
    finish(request, refusal(503, "The shell is closing"));
    return;
  }
  auto head = read_head(request, std::move(path), own_view_);
  // Decided from the head alone, so a refused call never has its body read here.
  auto decision = channel_.authorize(head);
  if (auto* refused = std::get_if<bridge::ChannelReply>(&decision)) {
    finish(request, *refused);
    return;
  }
  auto call = std::make_unique<Call>();
  call->channel = &channel_;
  call->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  call->sizing = webkit_uri_scheme_request_get_http_body(request);
  // Asked for a second time because counting uses a stream up: sizing gives the length, this one
  // the content.
  call->body = webkit_uri_scheme_request_get_http_body(request);
  call->head = std::move(head);
  call->command = std::get<const bridge::Command*>(decision);

  // Runs inside the scheme handler and holds up the loop until done; owner stays null, as this
  // path never reaches start_on_worker().
  if (call->command->runs_on == bridge::RunsOn::main_thread) {
    call->run();
    finish(request, call->reply);
    return;
  }
  // The worker starts once this handler has returned: WebKit lets go of the
  // incoming message, a second copy of the body, only after that, and a
  // large body would otherwise be held a third time while it is copied.
  call->owner = this;
  g_idle_add(start_on_idle, call.release());
}

void CommandCalls::start_on_worker(std::unique_ptr<Call> call) {
  if (workers_ == nullptr) {
    finish(call->request, refusal(503, "The shell is closing"));
    return;
  }
  GError* error = nullptr;
  Call* queued = call.release();
  if (!g_thread_pool_push(workers_, queued, &error)) {
    std::unique_ptr<Call> dropped(queued);
    finish(dropped->request, refusal(503, std::string("The call could not be started: ") +
                                              (error != nullptr ? error->message : "")));
    g_clear_error(&error);
  }
}

void CommandCalls::shut_down() {
  if (workers_ == nullptr) return;
  // The first TRUE discards queued calls, the second waits for running ones, so the channel must
  // stay alive until this returns. A worker blocked on a dialog would hold it up, which is why the
  // host releases dialogs beforehand.
  g_thread_pool_free(workers_, TRUE, TRUE);
  workers_ = nullptr;
}

}  // namespace calvora::platform::linux_gtk
