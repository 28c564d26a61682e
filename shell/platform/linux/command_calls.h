// The command channel on WebKitGTK: turns a request under /__ipc/ into a
// checked command call, runs it on the thread its command asks for, and
// answers the request on the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>

#include "shell/bridge/command_channel.h"

namespace calvora::platform::linux_gtk {

// Enough for the largest document save_document accepts (40 MiB of bytes
// written as a JSON array of numbers, up to four characters each).
inline constexpr std::size_t kMaxCallBodyBytes = 256u << 20;
// Worker commands can wait on a dialog for as long as the user likes; several
// threads keep one open dialog from holding up the next call.
inline constexpr int kCommandWorkers = 4;

class CommandCalls {
 public:
  explicit CommandCalls(const bridge::CommandChannel& channel);
  ~CommandCalls();
  CommandCalls(const CommandCalls&) = delete;
  CommandCalls& operator=(const CommandCalls&) = delete;

  // Calls from any other web view are refused.
  void set_own_view(WebKitWebView* view);

  // path: the request's URL path, still percent-encoded ("/__ipc/save_document").
  void handle(WebKitURISchemeRequest* request, std::string path);

  // After the loop: waits for the calls that are running; queued calls, and
  // calls still waiting for the loop to start them, are dropped (nobody is
  // left to answer). Idempotent.
  void shut_down();

  struct Call;
  // On the main loop, after the scheme handler has returned.
  void start_on_worker(std::unique_ptr<Call> call);

 private:
  const bridge::CommandChannel& channel_;
  WebKitWebView* own_view_ = nullptr;
  GThreadPool* workers_ = nullptr;
};

}  // namespace calvora::platform::linux_gtk
