// Times as the database stores them and the wire carries them: ISO 8601 in
// UTC with milliseconds ("2026-12-15T17:39:43.766Z"), which sort as text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace calvora::db {

std::string time_text(std::chrono::system_clock::time_point when);
std::string now_text();
std::int64_t now_unix_seconds();
// Milliseconds since the Unix epoch, as the time-window tables store them.
std::int64_t unix_ms(std::chrono::system_clock::time_point when);

}  // namespace calvora::db
