// The save_document command: writes a document that the page produced to a
// place the user chooses in the system's save dialog.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/foundation/result.h"
#include "shell/bridge/command_table.h"
#include "shell/platform/platform.h"

namespace calvora::commands {

// call.body: {"name": text, "bytes": [0..255, ...]}. Result: true when the
// file was written, false when the user cancelled the dialog. Runs on a
// worker: the dialog blocks the calling thread until the user closes it.
Result<nlohmann::json> save_document(const bridge::CommandCall& call, platform::SaveDialog& dialog);

}  // namespace calvora::commands
