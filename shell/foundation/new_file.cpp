#include "shell/foundation/new_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace calvora {

namespace {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // "x": fail rather than write into a file that already exists at that name.
  // (c_str() is a narrow string on POSIX; a Windows build opens with _wfopen.)
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) return fail(system_error_text(errno));
  int error_number = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error_number = errno;
  if (std::fflush(file) != 0 && error_number == 0) error_number = errno;
  if (std::fclose(file) != 0 && error_number == 0) error_number = errno;
  if (error_number != 0) return fail(system_error_text(error_number));
  return {};
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view text) {
  return write_new_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace calvora
