// The main web view: the bridge script at the start of every document of our
// origin, and a navigation policy that keeps every other document out.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace calvora::platform::linux_gtk {

struct PageViewSetup {
  std::string bridge_script;
  std::string origin_pattern;    // the user-script allow-list, "calvora://app/*"
  std::string allowed_prefix;    // navigations and frames must start with it, "calvora://app/"
  bool controlled_by_automation = false;  // construct-only in WebKit, so known up front
};

// The view keeps what it needs of setup; its signals refer to no outside state.
WebKitWebView* create_page_view(WebKitWebContext* context, const PageViewSetup& setup);

}  // namespace calvora::platform::linux_gtk
