// The command channel on WebView2: a request for <origin>/__ipc/<name> is
// checked by CommandChannel::authorize, its body read on the window's thread,
// the command run there or on a worker, and the reply handed back to the
// window's thread, which answers the deferred request.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/bridge/command_channel.h"

namespace calvora::platform::windows {

// The message that carries a finished worker call back to the window's thread.
inline constexpr UINT kCallDoneMessage = WM_APP + 3;

// A few threads for the commands that run off the window's thread.
class CommandWorkers {
 public:
  explicit CommandWorkers(std::size_t count);
  ~CommandWorkers();
  CommandWorkers(const CommandWorkers&) = delete;
  CommandWorkers& operator=(const CommandWorkers&) = delete;

  // false once shut down.
  bool push(std::function<void()> task);
  // Runs what is queued, then joins the threads.
  void shut_down();

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace calvora::platform::windows
