// The web context of the main view: persistent storage in the user's data and
// cache folders, the web process sandbox, and our scheme marked secure.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace calvora::platform::linux_gtk {

// $XDG_DATA_HOME/calvora-reseller/webkit holds local storage (the page keeps
// its language choice there, so it must survive restarts);
// $XDG_CACHE_HOME/calvora-reseller/webkit the caches. The scheme's handler is
// registered separately (app_scheme.h).
WebKitWebContext* create_web_context(std::string_view scheme);

}  // namespace calvora::platform::linux_gtk
