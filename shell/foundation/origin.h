// The shell's own origin: a custom scheme that the web view maps onto the
// embedded files and that never reaches the network.
#pragma once

#include <string_view>

namespace calvora::origin {

inline constexpr std::string_view kScheme = "calvora";
inline constexpr std::string_view kHost = "app";
inline constexpr std::string_view kOrigin = "calvora://app";
inline constexpr std::string_view kStartUrl = "calvora://app/index.html";
// The user-script allow-list: the bridge exists only in our own documents.
inline constexpr std::string_view kOriginPattern = "calvora://app/*";

}  // namespace calvora::origin
