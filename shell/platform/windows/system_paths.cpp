/*
 * Asks Windows for two paths whose length is not known beforehand and returns each as a Result.
 * Both functions start with a buffer of about MAX_PATH and enlarge it when the answer does not
 * fit: one has to double and retry, the other is told the size it needs.
 */
#include "shell/platform/windows/system_paths.h"

#include <windows.h>

#include <string>

#include "shell/platform/windows/wide_text.h"

namespace calvora::platform::windows {

namespace {

constexpr DWORD kLongestPath = 32'768;  // the longest path Win32 accepts, in UTF-16 units

}  // namespace

Result<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A successful call may leave the last error untouched, so a stale ERROR_INSUFFICIENT_BUFFER
    // would make a good path look cut.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(last_error_text());
    // A cut path fills the buffer exactly (and says so on newer systems).
    if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // Doubling from 260 passes the limit at 33,280 units; a path still cut there is reported as a
    // failure, which ends the loop.
    if (buffer.size() >= kLongestPath) return fail(system_error_text(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::filesystem::path> temporary_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small the returned length includes the terminating null; when the path
  // fits it does not. Resizing to it is therefore enough for the second call.
  if (length > buffer.size()) {
    buffer.resize(length);
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length > buffer.size()) return fail(last_error_text());
  // The unused nulls must go before the loop looks at the last character. The loop stops at three
  // characters, so "C:\Temp\" becomes "C:\Temp" while the root "C:\" keeps its backslash.
  buffer.resize(length);
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return std::filesystem::path(buffer);
}

}  // namespace calvora::platform::windows
