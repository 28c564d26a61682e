/*
 * Lets a worker thread ask for a save path while the dialog runs on the window's thread.
 * ask_save_path queues a Question that lives on the worker's stack, posts kSaveDialogMessage and
 * sleeps; show_pending takes the front question, shows the dialog with the mutex free, then stores
 * the path and wakes the worker. release_all ends the waits with no path. mutex_ guards the list,
 * the window handle and the answers.
 */
#include "shell/platform/windows/file_save_dialog.h"

#include <shobjidl.h>

#include <stdexcept>

#include "shell/platform/windows/wide_text.h"

namespace calvora::platform::windows {

namespace {

template <class T>
struct Released {
  T* pointer = nullptr;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

}  // namespace

std::optional<std::string> show_save_dialog(const std::wstring& suggested_name) {
  Released<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(&dialog.pointer)))) {
    return std::nullopt;
  }
  DWORD options = 0;
  if (SUCCEEDED(dialog.pointer->GetOptions(&options))) {
    dialog.pointer->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT);
  }
  dialog.pointer->SetFileName(suggested_name.c_str());
  if (FAILED(dialog.pointer->Show(nullptr))) return std::nullopt;  // cancelled, or no dialog
  Released<IShellItem> item;
  if (FAILED(dialog.pointer->GetResult(&item.pointer))) return std::nullopt;
  wchar_t* path = nullptr;
  if (FAILED(item.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::optional<std::string> chosen;
  // A path that to_utf8 rejects counts as a cancel; catching it here lets the CoTaskMemFree below
  // still run.
  try {
    chosen = to_utf8(path);
  } catch (const std::range_error&) {
  }
  CoTaskMemFree(path);
  return chosen;
}

std::optional<std::string> FileSaveDialog::ask_save_path(std::string_view suggested_name) {
  Question question;
  question.suggested_name = to_wide(suggested_name);  // the filtered name: ASCII
  std::unique_lock lock(mutex_);
  if (window_ == nullptr) return std::nullopt;
  pending_.push_back(&question);
  // Posted with the mutex held, so show_pending cannot look for the question, nor release_all
  // clear the list, before the wait below lets go of it.
  if (!PostMessageW(window_, kSaveDialogMessage, 0, 0)) {
    pending_.remove(&question);
    return std::nullopt;
  }
  answered_.wait(lock, [&] { return question.answered; });
  return question.path;
}

void FileSaveDialog::attach(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

void FileSaveDialog::show_pending() {
  Question* question = nullptr;
  std::wstring name;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    // The question stays queued while the dialog is open, and its name is copied: release_all may
    // let the worker return meanwhile, which ends the Question's life.
    question = pending_.front();
    name = question->suggested_name;
  }
  auto path = show_save_dialog(name);
  // Only the pointer is compared at first; the question is not touched until it is known to be
  // still queued.
  std::lock_guard lock(mutex_);
  // Released meanwhile (the window closed while the dialog was open).
  if (pending_.empty() || pending_.front() != question) return;
  pending_.pop_front();
  question->path = std::move(path);
  question->answered = true;
  answered_.notify_all();
}

void FileSaveDialog::release_all() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
  for (Question* question : pending_) question->answered = true;
  pending_.clear();
  answered_.notify_all();
}

}  // namespace calvora::platform::windows
