/*
 * Looks a file's lower-cased extension up in a fixed table; the views returned point at string
 * literals and never expire.
 */
#include "backend/http/content_types.h"

#include <array>
#include <utility>

#include "backend/http/message.h"

namespace calvora::http {

namespace {

// Keep the count equal to the number of rows. One too few does not compile; one too many leaves an
// empty pair, which would match files without an extension and give them an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".exe", "application/vnd.microsoft.portable-executable"},
    {".msi", "application/x-msi"},
    {".sig", "application/octet-stream"},
    {".map", "application/json"},
    {".eml", "message/rfc822"},
}};

}  // namespace

std::string_view content_type_for(const std::filesystem::path& file) {
  // Only the last extension counts: "app.js.map" is looked up as ".map", and "A.PNG" as ".png".
  const auto extension = to_lower_ascii(file.extension().string());
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace calvora::http
