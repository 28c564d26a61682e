// The real Windows update system for the tests, with the application folder
// and the temporary folder placed in a scratch folder (paths with a space and
// non-ASCII letters), and powershell.exe replaced by the test helper in the
// given mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/platform/windows/update_system.h"
#include "shell/platform/windows/wide_text.h"
#include "shell/update/update_handoff.h"
#include "tests/windows/windows_fixtures.h"

namespace calvora::testing {

class TestSystem final : public platform::windows::WindowsUpdateSystem {
 public:
  TestSystem(const std::filesystem::path& scratch, std::vector<std::wstring> mode)
      : WindowsUpdateSystem(platform::windows::HelperProgram{helper_program(), std::move(mode)}),
        application_(scratch / L"Program Files" / L"Calvora Reseller \u00e9t\u00e9" / L"calvora-reseller.exe"),
        temporary_(scratch / L"Temp \u00e5") {
    std::filesystem::create_directories(application_.parent_path());
    std::filesystem::create_directories(temporary_);
  }
  Result<std::filesystem::path> executable_path() override { return application_; }
  Result<std::filesystem::path> temporary_folder() override { return temporary_; }

  // The update folder of a hand-off made at `nanoseconds`.
  std::filesystem::path update_folder(std::uint64_t nanoseconds) {
    return temporary_ / platform::windows::to_wide(update::update_folder_name(process_id(), nanoseconds));
  }
  const std::filesystem::path& application() const { return application_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  std::filesystem::path application_;
  std::filesystem::path temporary_;
};

}  // namespace calvora::testing
