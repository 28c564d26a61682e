// Where each service is mounted on the server.
#pragma once

#include <string_view>

namespace calvora::app {

inline constexpr std::string_view kAuthPrefix = "/auth/v1";
inline constexpr std::string_view kStoragePrefix = "/storage/v1";
inline constexpr std::string_view kFunctionsPrefix = "/functions/v1";
inline constexpr std::string_view kRealtimePrefix = "/realtime/v1";
inline constexpr std::string_view kRestPrefix = "/rest/v1";

}  // namespace calvora::app
