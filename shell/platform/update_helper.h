// The platform seam of the update hand-off: what the operating system tells
// about the running shell, and the start of the detached update helper.
// Windows starts powershell.exe on install.ps1 without a console window;
// Linux starts /bin/sh on the equivalent install.sh in a session of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/foundation/result.h"

namespace calvora::platform {

// The helper script of this platform: its file name in the update folder and
// its text (a fixed ASCII text with LF line endings).
struct HelperScript {
  std::string file_name;
  std::string text;
};

// A started helper. Dropping the object lets go of the helper: it keeps
// running after the shell has ended.
class UpdateHelperProcess {
 public:
  virtual ~UpdateHelperProcess() = default;
  // nullopt while it runs, its exit code once it has ended, or the system's
  // error text when its state cannot be read.
  virtual Result<std::optional<std::uint32_t>> exit_code() = 0;
  // Ends it forcibly (exit code 1 where the system lets the caller choose)
  // and waits for it to end; a failure to end it is ignored.
  virtual void terminate() = 0;
};

class UpdateSystem {
 public:
  virtual ~UpdateSystem() = default;
  // The running executable's full path, or the system's error text.
  virtual Result<std::filesystem::path> executable_path() = 0;
  // The user's temporary folder, as the system reports it.
  virtual Result<std::filesystem::path> temporary_folder() = 0;
  virtual std::uint32_t process_id() = 0;
  virtual HelperScript helper_script() = 0;
  // Starts the helper on `script`, working folder `folder`, standard streams
  // on the null device, detached from the shell; or the system's error text.
  virtual Result<std::unique_ptr<UpdateHelperProcess>> start_helper(const std::filesystem::path& script,
                                                                    const std::filesystem::path& folder) = 0;
};

// This platform's implementation; lives for the whole process.
UpdateSystem& system_update_helper();

}  // namespace calvora::platform
