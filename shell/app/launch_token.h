// The per-launch secret that only the bridge script knows: the command
// channel refuses every call without it.
#pragma once

#include <cstddef>
#include <string>

namespace calvora::app {

inline constexpr std::size_t kLaunchTokenBytes = 32;

// kLaunchTokenBytes from the system's secure generator, as lower-case hex.
// Throws std::runtime_error when the system has no random source, which makes
// start-up fail.
std::string make_launch_token();

}  // namespace calvora::app
