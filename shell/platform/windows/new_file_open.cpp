/*
 * Creates a file that must not exist yet and hands it back as a C stream. Ownership moves from the
 * Win32 handle to the descriptor to the stream, so each failure closes just the layer reached so
 * far, and the caller ends it all with fclose.
 */
#include "shell/platform/new_file_open.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "shell/platform/windows/wide_text.h"

namespace calvora::platform {

Result<std::FILE*> open_new_file(const std::filesystem::path& path) {
  // CREATE_NEW: fail rather than write into a file that already exists.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(windows::last_error_text());
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return fail("the file could not be opened for writing");
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    _close(descriptor);  // closes the handle too
    return fail("the file could not be opened for writing");
  }
  return file;
}

}  // namespace calvora::platform
