// The update hand-off's system side on Windows: GetModuleFileNameW, the
// temporary folder GetTempPathW reports, and the helper started as
// powershell.exe from the system folder with the fixed argument list, no
// console window and the null device for its streams. The program and its
// leading arguments can be replaced (tests start a helper of their own with
// the same list after them).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/platform/update_helper.h"

namespace calvora::platform::windows {

struct HelperProgram {
  std::filesystem::path program;       // empty: powershell.exe from the system folder
  std::vector<std::wstring> leading;   // before the fixed argument list
};

class WindowsUpdateSystem : public UpdateSystem {
 public:
  explicit WindowsUpdateSystem(HelperProgram program = {}) : program_(std::move(program)) {}

  Result<std::filesystem::path> executable_path() override;
  Result<std::filesystem::path> temporary_folder() override;
  std::uint32_t process_id() override;
  HelperScript helper_script() override;
  Result<std::unique_ptr<UpdateHelperProcess>> start_helper(const std::filesystem::path& script,
                                                            const std::filesystem::path& folder) override;

 private:
  HelperProgram program_;
};

// powershell.exe's arguments for `script`, in order, the script's full path last.
std::vector<std::wstring> powershell_arguments(const std::filesystem::path& script);

}  // namespace calvora::platform::windows
