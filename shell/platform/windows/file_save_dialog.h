// The save dialog on Windows: IFileSaveDialog, asked from a worker thread and
// shown on the main window's thread (where COM is set up), with the suggested
// name only: no title, no filters, no start folder, no owner window. A worker
// still waiting when the window goes is released as a cancel.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "shell/platform/platform.h"

namespace calvora::platform::windows {

// The message that asks the window's thread to show the dialog.
inline constexpr UINT kSaveDialogMessage = WM_APP + 2;

class FileSaveDialog final : public SaveDialog {
 public:
  std::optional<std::string> ask_save_path(std::string_view suggested_name) override;

  // The window that shows the dialogs; nullptr: every question is a cancel.
  void attach(HWND window);
  // On the window's thread, for kSaveDialogMessage: shows the next dialog.
  void show_pending();
  // Answers every waiting worker with a cancel and refuses new questions.
  void release_all();

 private:
  struct Question {
    std::wstring suggested_name;
    bool answered = false;
    std::optional<std::string> path;
  };

  std::mutex mutex_;
  std::condition_variable answered_;
  std::list<Question*> pending_;
  HWND window_ = nullptr;
};

// Shows the dialog on the calling thread (COM initialized); nullopt on cancel.
std::optional<std::string> show_save_dialog(const std::wstring& suggested_name);

}  // namespace calvora::platform::windows
