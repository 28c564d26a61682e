#include "shell/assets/asset_server.h"

#include <map>
#include <mutex>
#include <optional>

#include "shell/assets/brotli_decode.h"
#include "shell/assets/content_types.h"
#include "shell/assets/checksum.h"

namespace calvora::assets {

namespace {

constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kPageDocumentExtension = ".html";

AssetResponse text_reply(int status, std::string body) {
  return AssetResponse{status, std::string(kTextType), {}, std::move(body)};
}

// The relative table path for a URL path, or nullopt for a path that could
// only be an attempt to leave the table (or a query the platform should have
// stripped). The table lookup is exact anyway; refusing these up front keeps
// that true even if the table ever gains a directory-like lookup.
std::optional<std::string_view> table_path(std::string_view url_path) {
  if (!url_path.starts_with('/')) return std::nullopt;
  const auto relative = url_path.substr(1);
  if (relative.empty()) return kIndexPath;
  if (relative.find("..") != std::string_view::npos) return std::nullopt;
  for (char c : relative) {
    if (c == '\\' || c == '\0' || c == '?' || c == '#' || c == '%') return std::nullopt;
  }
  return relative;
}

}  // namespace

// Each small file is decoded and checked once, on first request, then kept:
// the page asks for them many times (fonts per style sheet, the logo twice).
// A large one (the page script) is asked for once a load: it is decoded on
// each request and not kept, so its megabytes are not held for the life of
// the process once the web view has it.
struct AssetServer::DecodedFiles {
  std::mutex mutex;
  std::map<const EmbeddedAsset*, std::string> by_asset;

  Result<std::string> body_of(const EmbeddedAsset& asset) {
    const bool kept = asset.plain_size <= kKeptFileLimit;
    if (kept) {
      std::lock_guard lock(mutex);
      if (const auto found = by_asset.find(&asset); found != by_asset.end()) return found->second;
    }
    auto plain = brotli_decode({asset.compressed, asset.compressed_size}, asset.plain_size);
    if (!plain) return fail(plain.error());
    const auto& bytes = plain.value();
    if (crc32_of({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}) != asset.crc32) {
      return fail("checksum mismatch");
    }
    if (!kept) return plain;
    // Two threads may decode the same file at once; their results are equal.
    std::lock_guard lock(mutex);
    return by_asset.try_emplace(&asset, std::move(plain).value()).first->second;
  }
};

AssetServer::AssetServer(std::span<const EmbeddedAsset> assets, std::string security_policy)
    : assets_(assets), security_policy_(std::move(security_policy)), decoded_(std::make_unique<DecodedFiles>()) {}

AssetServer::~AssetServer() = default;
AssetServer::AssetServer(AssetServer&&) noexcept = default;
AssetServer& AssetServer::operator=(AssetServer&&) noexcept = default;

AssetResponse AssetServer::serve(std::string_view path) const {
  const auto relative = table_path(path);
  const EmbeddedAsset* asset = nullptr;
  if (relative) {
    for (const auto& candidate : assets_) {
      if (candidate.path == *relative) {
        asset = &candidate;
        break;
      }
    }
  }
  if (asset == nullptr) return text_reply(404, "Not found");

  auto body = decoded_->body_of(*asset);
  if (!body) return text_reply(500, "Damaged embedded file " + std::string(asset->path) + ": " + body.error());

  AssetResponse response;
  response.body = std::move(body).value();
  response.status = 200;
  response.content_type = std::string(content_type_for(asset->path));
  if (asset->path.ends_with(kPageDocumentExtension)) {
    response.headers.emplace_back(std::string(kPolicyHeader), security_policy_);
  }
  return response;
}

}  // namespace calvora::assets
