/*
 * Each call draws a new token: 32 bytes, 64 hex digits.
 */
#include "shell/app/launch_token.h"

#include "shell/foundation/random_text.h"

namespace calvora::app {

std::string make_launch_token() { return random_hex(kLaunchTokenBytes); }

}  // namespace calvora::app
