// How an object file becomes a reply: validators, ranges, cache rules.
#include <chrono>
#include <ctime>

#include "backend/http/content_types.h"
#include "backend/storage/byte_range.h"
#include "backend/storage/inert_object.h"
#include "backend/storage/storage_service.h"

namespace calvora::storage {

namespace fs = std::filesystem;

namespace {

// Fractions of a second are lost. Day and month names follow the process's C locale, which must
// stay "C" to give the English names HTTP requires.
std::string http_date(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Searches for substrings, so a directive is found inside a list such as "max-age=0, no-cache".
// The answer changes only the reply's cache-control, not whether a 304 may be sent.
bool asks_for_fresh_copy(const http::Request& request) {
  const auto cache = http::to_lower_ascii(request.header("cache-control"));
  return cache.find("no-cache") != std::string::npos || cache.find("no-store") != std::string::npos ||
         http::to_lower_ascii(request.header("pragma")).find("no-cache") != std::string::npos;
}

std::string content_disposition(std::string_view name) {
  std::string safe;
  // A quote or backslash would end or escape the quoted string, so a"b.txt becomes a_b.txt.
  // Without the cast, UTF-8 bytes would be negative where char is signed, and be replaced too.
  for (char c : name) safe.push_back(c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
  return "attachment; filename=\"" + safe + "\"";
}

}  // namespace

// The common headers are set first so that 200, 206 and 304 all carry them; the 416 is built as a
// separate response without them.
http::Response serve_object(const http::Request& request, const StoredObject& object, std::string_view name,
                            std::string_view cache_control, std::string_view download_name) {
  const auto size = object.size;
  const std::string etag = "\"" + object.tag + "\"";

  http::Response response;
  response.head_only = request.method == "HEAD";
  response.headers.set("etag", etag);
  response.headers.set("last-modified", http_date(object.modified));
  response.headers.set("accept-ranges", "bytes");
  const bool fresh = asks_for_fresh_copy(request);
  response.headers.set("cache-control", fresh ? std::string("no-store") : std::string(cache_control));
  if (!download_name.empty()) response.headers.set("content-disposition", content_disposition(download_name));
  label_stored_object(response, http::content_type_for(fs::path(std::string(name))));

  // The origin answers a matching validator even under no-cache: that
  // directive asks caches to revalidate, which is exactly this exchange.
  if (request.header("if-none-match") == etag) {
    response.status = 304;
    // Leaving before the Range header is read lets a matching validator win over a range, and no
    // file is attached.
    return response;
  }
  const auto range = parse_range(request.header("range"), size);
  if (range.kind == RangeKind::unsatisfiable) {
    auto refused = http::Response::json(416, {{"statusCode", "416"}, {"error", "invalid_range"},
                                              {"message", "Range not satisfiable"}});
    refused.headers.set("content-range", "bytes */" + std::to_string(size));
    return refused;
  }
  // A copy, so the narrowing below leaves the caller's object alone. The offset is overwritten,
  // not added to, which relies on the slice starting at 0, as FileBucketStore::object makes it.
  response.file = object.content;
  if (range.kind == RangeKind::partial) {
    response.status = 206;
    response.file->offset = range.range.first;
    response.file->length = range.range.length;
    // The last position is inclusive: first 100 and length 50 of 1000 bytes give "bytes
    // 100-149/1000".
    response.headers.set("content-range", "bytes " + std::to_string(range.range.first) + "-" +
                                              std::to_string(range.range.first + range.range.length - 1) + "/" +
                                              std::to_string(size));
  }
  return response;
}

}  // namespace calvora::storage
