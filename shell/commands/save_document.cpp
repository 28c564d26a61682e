#include "shell/commands/save_document.h"

#include <exception>
#include <filesystem>
#include <string>

#include "shell/commands/file_name_filter.h"
#include "shell/commands/replace_file.h"
#include "shell/commands/save_document_arguments.h"

namespace calvora::commands {

namespace {

// The dialog returns UTF-8; the conversion is the one place where an entry
// that the file system cannot name would show up (on Windows, not here).
Result<std::filesystem::path> to_path(const std::string& chosen) {
  if (chosen.empty()) return fail("No file was chosen");
  try {
    return std::filesystem::path(std::u8string(chosen.begin(), chosen.end()));
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace

Result<nlohmann::json> save_document(const bridge::CommandCall& call, platform::SaveDialog& dialog) {
  auto arguments = read_save_document_arguments(call.body);
  if (!arguments) return fail(arguments.error());

  const auto chosen = dialog.ask_save_path(filter_file_name(arguments.value().name));
  if (!chosen) return nlohmann::json(false);

  const auto path = to_path(*chosen);
  if (!path) return fail(path.error());
  if (auto written = replace_file(path.value(), arguments.value().bytes); !written) return fail(written.error());
  return nlohmann::json(true);
}

}  // namespace calvora::commands
