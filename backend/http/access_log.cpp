/*
 * Each entry is built whole in a string and handed to stderr in a single fwrite, so lines from
 * different threads do not mix. Both writers test one atomic flag first, which may be flipped
 * while requests are running.
 */
#include "backend/http/access_log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace calvora::http {

namespace {
std::atomic<bool> g_enabled{true};
}

void set_access_log_enabled(bool enabled) { g_enabled = enabled; }

void log_access(std::string_view client, std::string_view method, std::string_view target,
                int status, std::uint64_t bytes, std::chrono::microseconds elapsed) {
  if (!g_enabled) return;
  // Without a '?', find gives npos and substr keeps the whole target: "/a?k=1" logs "/a", and "/a"
  // stays "/a".
  const auto path = target.substr(0, target.find('?'));
  std::string line;
  line.reserve(96 + path.size());
  line.append(client).append(" ").append(method).append(" ").append(path).append(" ");
  line.append(std::to_string(status)).append(" ").append(std::to_string(bytes)).append(" ");
  char millis[32];
  // 1234 microseconds print as "1.234ms".
  std::snprintf(millis, sizeof millis, "%.3fms\n", static_cast<double>(elapsed.count()) / 1000.0);
  line.append(millis);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void log_line(std::string_view text) {
  if (!g_enabled) return;
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace calvora::http
