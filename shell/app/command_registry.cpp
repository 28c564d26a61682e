/*
 * Ties each command name to its handler and to the kind of thread it runs on. The handlers keep
 * references to the platform services, not copies, and use them only when a command is called,
 * long after the table is built.
 */
#include "shell/app/command_registry.h"

#include <memory>
#include <utility>

#include "build_settings.h"
#include "shell/commands/open_external.h"
#include "shell/commands/run_update_installer.h"
#include "shell/commands/save_document.h"
#include "shell/foundation/identity.h"
#include "shell/update/update_handoff.h"

namespace calvora::app {

update::VerificationSettings build_verification_settings() {
  return update::VerificationSettings{identity::kVersion, settings::kUpdatePublicKeyHex, settings::kUpdateContext};
}

bridge::CommandTable build_command_table(const CommandServices& services, std::string backend_url,
                                         const update::VerificationSettings& verification) {
  using bridge::CommandCall;
  using bridge::RunsOn;
  bridge::CommandTable table;
  table.add("save_document", RunsOn::worker,
            [&dialog = services.dialog](const CommandCall& call) { return commands::save_document(call, dialog); });
  // The link prefix is worked out once, at registration, and kept in the handler.
  table.add("open_external", RunsOn::main_thread,
            [&launcher = services.launcher, prefix = commands::allowed_link_prefix(backend_url)](const CommandCall& call) {
              return commands::open_external(call, launcher, prefix);
            });
  // The handler holds a share of the installer, so it outlives this function and copies of the
  // handler reach the same instance.
  auto installer = std::make_shared<commands::UpdateInstaller>(
      verification,
      [&system = services.update](std::vector<std::uint8_t> bytes) { return update::hand_off_update(bytes, system); },
      services.exit);
  // Takes the call by non-const reference because run receives it by move.
  table.add("run_update_installer", RunsOn::worker,
            [installer](CommandCall& call) { return installer->run(std::move(call)); });
  return table;
}

}  // namespace calvora::app
