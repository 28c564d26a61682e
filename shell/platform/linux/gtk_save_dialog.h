// The save-file dialog on GTK3: asked from a worker, shown on the main loop.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/platform.h"

namespace calvora::platform::linux_gtk {

class GtkSaveDialog final : public SaveDialog {
 public:
  // Blocks the calling worker until the user answers. Shown with the system's
  // own title, no filters, no start folder and no owner window; replacing an
  // existing file asks for confirmation.
  std::optional<std::string> ask_save_path(std::string_view suggested_name) override;

  // Shutdown: every waiting worker returns as if cancelled, later asks return
  // at once. Safe from any thread.
  void release_all();

  // One question to the user, shared by the waiting worker and the main loop.
  struct Ask {
    GtkSaveDialog* owner = nullptr;
    std::string suggested_name;
    bool answered = false;
    std::optional<std::string> path;
  };
  void answer(Ask& ask, std::optional<std::string> path);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool released_ = false;
  std::vector<std::shared_ptr<Ask>> waiting_;
};

}  // namespace calvora::platform::linux_gtk
