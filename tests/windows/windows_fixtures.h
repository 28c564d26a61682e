// Fixtures of the Windows tests: a fresh folder whose path holds a space and
// non-ASCII letters, the helper program beside the test program, and reading
// a file back.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "shell/platform/windows/system_paths.h"

namespace calvora::testing {

// Owns the folder from constructor to destructor.
class WindowsTemporaryFolder {
 public:
  WindowsTemporaryFolder() {
    const auto base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
      path_ = base / (L"calvora test \u00e9t\u00e9 " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt));
      // Creation fails if the name is taken, so success means that this object alone made the
      // folder.
      if (CreateDirectoryW(path_.c_str(), nullptr)) return;
      // Only a taken name is tried again, with the next attempt number; other errors throw at
      // once.
      if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) throw std::runtime_error("no test folder");
    }
  }
  // Errors are ignored because a helper may still be running in the folder, and a destructor must
  // not throw.
  ~WindowsTemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time, while the other object still uses it.
  WindowsTemporaryFolder(const WindowsTemporaryFolder&) = delete;
  WindowsTemporaryFolder& operator=(const WindowsTemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path helper_program() {
  auto self = platform::windows::executable_path();
  if (!self) throw std::runtime_error(self.error());
  return self.value().parent_path() / CALVORA_TEST_HELPER_NAME;
}

// A missing file reads as empty text, which lets a test poll before the file exists. Binary mode
// keeps line ends as written.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace calvora::testing
