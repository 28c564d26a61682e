#include "shell/app/command_registry.h"

#include "shell/commands/open_external.h"
#include "shell/commands/run_update_installer.h"
#include "shell/commands/save_document.h"

namespace calvora::app {

bridge::CommandTable build_command_table(platform::SaveDialog& dialog, platform::BrowserLauncher& launcher,
                                         std::string backend_url) {
  using bridge::CommandCall;
  using bridge::RunsOn;
  bridge::CommandTable table;
  table.add("save_document", RunsOn::worker,
            [&dialog](const CommandCall& call) { return commands::save_document(call, dialog); });
  table.add("open_external", RunsOn::main_thread,
            [&launcher, prefix = commands::allowed_link_prefix(backend_url)](const CommandCall& call) {
              return commands::open_external(call, launcher, prefix);
            });
  table.add("run_update_installer", RunsOn::worker,
            [](const CommandCall& call) { return commands::run_update_installer(call); });
  return table;
}

}  // namespace calvora::app
