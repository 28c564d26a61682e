// The script that installs window.shellBridge at the start of each of our own
// documents (the platform limits it to calvora://app/*).
#pragma once

#include <string>
#include <string_view>

namespace calvora::bridge {

// shellBridge.invoke(name, payload, {headers}) posts to the command channel
// with the per-launch token; shellBridge.getVersion() resolves `version`.
// Both values are embedded as JavaScript string literals, whatever they hold.
std::string bridge_script(std::string_view token, std::string_view version);

}  // namespace calvora::bridge
