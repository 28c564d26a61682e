/*
 * Writes the bytes under a temporary name, then renames that file over the target; both failure
 * paths try to remove the temporary file first.
 */
#include "shell/commands/replace_file.h"

#include <string>
#include <system_error>

#include "shell/foundation/new_file.h"
#include "shell/foundation/random_text.h"

namespace calvora::commands {

namespace {

constexpr std::size_t kTemporaryNameRandomBytes = 8;

// Hidden, and unique so that two saves into one folder never share it.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target) {
  // Staying in the target's folder avoids a rename across file systems, which would fail.
  return target.parent_path() / (".calvora-save-" + random_hex(kTemporaryNameRandomBytes) + ".part");
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const auto temporary = temporary_path_beside(target);
  if (auto written = write_new_file(temporary, bytes); !written) {
    // A separate error code keeps a failed removal from throwing or hiding the write's own error.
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
