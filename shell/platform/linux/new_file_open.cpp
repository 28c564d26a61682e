#include "shell/platform/new_file_open.h"

#include <cerrno>
#include <system_error>

namespace calvora::platform {

Result<std::FILE*> open_new_file(const std::filesystem::path& path) {
  // "x": fail rather than write into a file that already exists at that name.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) return fail(std::generic_category().message(errno));
  return file;
}

}  // namespace calvora::platform
