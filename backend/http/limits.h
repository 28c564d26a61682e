// Sizes and times that bound what one client can make the server hold.
#pragma once

#include <chrono>
#include <cstddef>

namespace calvora::http {

constexpr std::size_t kMaxJsonBodyBytes = 1 << 20;          // 1 MiB
constexpr std::size_t kMaxUploadBodyBytes = 11 << 20;       // 11 MiB: a 10 MiB receipt plus form overhead
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::chrono::seconds kHeaderTimeout{15};          // from the first byte to the end of the headers
constexpr std::chrono::seconds kIdleTimeout{60};            // a kept-alive connection waiting for its next request
constexpr std::chrono::seconds kBodyTimeout{60};            // reading an upload
constexpr std::chrono::seconds kWriteTimeout{60};           // sending one reply (installers may be large)
constexpr std::size_t kFileChunkBytes = 64 * 1024;          // read size when streaming a file
constexpr std::size_t kSourceChunkBytes = 256 * 1024;       // read size when streaming a byte source (one round trip each)

// For WebSocket protocols behind the upgrade seam.
constexpr std::size_t kMaxWebSocketMessageBytes = 64 * 1024;
constexpr std::size_t kMaxWebSocketQueuedMessages = 256;    // a reader this far behind is disconnected
constexpr std::chrono::seconds kWebSocketIdleTimeout{60};   // clients beat every 25 s

}  // namespace calvora::http

#include <string>
#include <string_view>
#include <vector>

namespace calvora::http {

// How large a request body may be: JSON-sized by default; upload-sized for
// form data (POST or PUT) and for the upload routes their modules declare.
class BodyLimits {
 public:
  // POST and PUT under `prefix`, but not under `except`, may carry an upload.
  void add_upload_route(std::string prefix, std::string except = {});

  std::size_t limit_for(std::string_view method, std::string_view target, std::string_view content_type) const;

 private:
  struct UploadRoute {
    std::string prefix;
    std::string except;
  };
  std::vector<UploadRoute> uploads_;
};

}  // namespace calvora::http
