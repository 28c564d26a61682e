#include "shell/commands/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "shell/app/random_hex.h"

namespace calvora::commands {

namespace {

constexpr std::size_t kTemporaryNameRandomBytes = 8;

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

// Hidden, and unique so that two saves into one folder never share it.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target) {
  return target.parent_path() / (".calvora-save-" + app::random_hex(kTemporaryNameRandomBytes) + ".part");
}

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

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const auto temporary = temporary_path_beside(target);
  if (auto written = write_new_file(temporary, bytes); !written) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return written;
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(error.message());
  }
  return {};
}

}  // namespace calvora::commands
