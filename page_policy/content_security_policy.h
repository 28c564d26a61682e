// The content security policy of the page, wherever it is served: by the
// shell from its embedded files, or by the backend to an ordinary browser.
#pragma once

#include <string>
#include <string_view>

namespace calvora::page_policy {

// The policy text with these connect-src sources; every other directive is fixed.
std::string security_policy_with_connect_sources(std::string_view connect_sources);

}  // namespace calvora::page_policy
