// Stand-ins for the platform seam, recording what the commands asked of it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/platform.h"

namespace calvora::testing {

// Answers with the path given at construction; without one it returns nullopt, as if no path had
// been chosen.
class FakeSaveDialog final : public platform::SaveDialog {
 public:
  explicit FakeSaveDialog(std::optional<std::string> answer = std::nullopt) : answer_(std::move(answer)) {}

  std::optional<std::string> ask_save_path(std::string_view suggested_name) override {
    // Stores an owned string, because the view may not outlive the call.
    suggested_names.emplace_back(suggested_name);
    return answer_;
  }

  std::vector<std::string> suggested_names;  // one entry per dialog shown

 private:
  std::optional<std::string> answer_;
};

class FakeBrowserLauncher final : public platform::BrowserLauncher {
 public:
  explicit FakeBrowserLauncher(std::optional<std::string> failure = std::nullopt) : failure_(std::move(failure)) {}

  // The URL is recorded before the failure is returned, so opened lists attempts and not just
  // successes.
  Result<void> open(std::string_view url) override {
    opened.emplace_back(url);
    if (failure_) return fail(*failure_);
    return {};
  }

  std::vector<std::string> opened;

 private:
  std::optional<std::string> failure_;
};

class FakeExitRequest final : public platform::ExitRequest {
 public:
  void request_exit() override { requests.fetch_add(1); }

  // Atomic, so that a test can read the count while request_exit is called on another thread.
  std::atomic<int> requests{0};
};

}  // namespace calvora::testing
