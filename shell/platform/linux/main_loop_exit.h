// The exit request on GTK3: quits the main loop from any thread, or ends the
// process itself when the loop is not running any more.
#pragma once

#include <atomic>
#include <functional>

#include "shell/platform/platform.h"

namespace calvora::platform::linux_gtk {

class MainLoopExit final : public ExitRequest {
 public:
  // clean_up: what must happen before the process ends without the loop
  // (workers released); must be safe from any thread.
  explicit MainLoopExit(std::function<void()> clean_up);

  void request_exit() override;

  // Called by the loop's owner around gtk_main().
  void loop_started();
  void loop_ended();

 private:
  std::function<void()> clean_up_;
  std::atomic<bool> loop_running_{false};
};

}  // namespace calvora::platform::linux_gtk
