/*
 * Turns system clock times into the UTC text and the integer counts used for storage.
 */
#include "backend/db/timestamps.h"

#include <cstdio>
#include <ctime>

namespace calvora::db {

std::string time_text(std::chrono::system_clock::time_point when) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  // Zero-padded fields of fixed width make text order match time order for four-digit years. For
  // example, 1500 ms after the epoch splits into second 1 and 500 ms, giving
  // "1970-01-01T00:00:01.500Z".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
  return text;
}

std::string now_text() { return time_text(std::chrono::system_clock::now()); }

std::int64_t now_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t unix_ms(std::chrono::system_clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace calvora::db
