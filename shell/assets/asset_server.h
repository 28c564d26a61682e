// Serves the embedded page files at the shell's own origin: decompressed,
// checked against their checksum, with the content type of their extension and,
// on page documents, the content security policy.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets/embedded_asset.h"

namespace calvora::assets {

inline constexpr std::string_view kPolicyHeader = "Content-Security-Policy";
inline constexpr std::string_view kIndexPath = "index.html";
// Files up to this size are kept once decoded; larger ones are decoded on each request.
inline constexpr std::size_t kKeptFileLimit = 256 * 1024;

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Content-Security-Policy
  std::string body;
};

class AssetServer {
 public:
  AssetServer(std::span<const EmbeddedAsset> assets, std::string security_policy);
  ~AssetServer();
  AssetServer(AssetServer&&) noexcept;
  AssetServer& operator=(AssetServer&&) noexcept;

  // path: the URL path at the shell's origin ("/", "/index.html", "/fonts/inter.css").
  // "/" serves index.html. A path that is not embedded gets 404 with a short text body.
  // A file that fails to decode or to match its checksum gets 500 and is never served.
  // Safe to call from several threads: each file up to kKeptFileLimit is
  // decoded once, then kept; a larger one is decoded on each request.
  AssetResponse serve(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> assets_;
  std::string security_policy_;
  struct DecodedFiles;
  std::unique_ptr<DecodedFiles> decoded_;
};

}  // namespace calvora::assets
