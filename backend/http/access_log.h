// One line per request on stderr. Only the path is logged: query strings carry
// tokens and API keys, and bodies carry passwords.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace calvora::http {

void log_access(std::string_view client, std::string_view method, std::string_view target,
                int status, std::uint64_t bytes, std::chrono::microseconds elapsed);
void set_access_log_enabled(bool enabled);
// A line of its own in the same log (audit of privileged calls); the caller keeps secrets out of it.
void log_line(std::string_view text);

}  // namespace calvora::http
