// Answers one request of our URI scheme. WebKit is not thread-safe: call these
// on the main loop only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calvora::platform::linux_gtk {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_with_body(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                      const HeaderList& headers, std::string body);

// A load error rather than a response: the page sees a failed load.
void finish_with_error(WebKitURISchemeRequest* request, std::string_view message);

}  // namespace calvora::platform::linux_gtk
