/*
 * Answers browser requests from a folder of built page files and builds the policy string sent
 * with HTML documents. The folder and the policy are fixed when PageFiles is constructed, so serve
 * depends only on the request and the file system. A method other than GET or HEAD is handed back
 * as nullopt for the caller to answer, while a missing folder or file becomes a 404.
 */
#include "backend/app/page_files.h"

#include "backend/http/content_types.h"
#include "backend/reseller/password_reset.h"
#include "backend/storage/object_path.h"
#include "page_policy/content_security_policy.h"

namespace calvora::app {

namespace fs = std::filesystem;

std::string page_security_policy(const std::string& site_url) {
  const bool secure = site_url.starts_with("https://");
  // Needs a site_url that contains "://"; the 3 skips those characters, leaving HOST[:PORT] for
  // both origins.
  const auto authority = site_url.substr(site_url.find("://") + 3);
  const std::string http_origin = (secure ? "https://" : "http://") + authority;
  const std::string ws_origin = (secure ? "wss://" : "ws://") + authority;
  return page_policy::security_policy_with_connect_sources("'self' " + http_origin + " " + ws_origin);
}

std::optional<fs::path> find_page_dir(const std::optional<fs::path>& configured, const fs::path& executable) {
  if (configured) return configured;
  std::error_code ec;
  const auto folder = executable.parent_path();
  // For a binary at /opt/app/bin/server this tries /opt/app/bin/page-dist, then
  // /opt/app/page-dist. A folder without index.html is passed over.
  for (const auto& candidate : {folder / "page-dist", folder.parent_path() / "page-dist"}) {
    if (fs::is_regular_file(candidate / "index.html", ec)) return candidate;
  }
  return std::nullopt;
}

PageFiles::PageFiles(std::optional<fs::path> root, std::string security_policy)
    : root_(std::move(root)), security_policy_(std::move(security_policy)) {}

std::optional<http::Response> PageFiles::serve(const http::Request& request) const {
  if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
  const auto not_found = [] { return http::Response::text(404, "text/plain; charset=utf-8", "Not found\n"); };
  if (!root_) return not_found();
  // The e-mailed reset link opens the page itself, which starts on the reset screen.
  const bool document = request.path == "/" || request.path == reseller::kResetLinkPath;
  const std::string encoded = document ? "index.html" : request.path.substr(1);
  const auto name = storage::decode_object_path(encoded);
  if (!name) return not_found();
  const auto file = storage::object_file(*root_, *name);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return not_found();
  // The error-code overload turns a file that vanished since the check above into a 404 instead of
  // an exception.
  const auto size = fs::file_size(*file, ec);
  if (ec) return not_found();

  http::Response response;
  response.head_only = request.method == "HEAD";
  response.file = http::FileSlice{*file, 0, size, nullptr};
  const auto type = http::content_type_for(*file);
  response.headers.set("content-type", std::string(type));
  response.headers.set("cache-control", "no-cache");
  response.headers.set("x-content-type-options", "nosniff");
  // A prefix test, so a type with a charset parameter after text/html still gets the policy.
  if (type.starts_with("text/html")) response.headers.set("content-security-policy", security_policy_);
  return response;
}

}  // namespace calvora::app
