#include "shell/assets/content_types.h"

#include <array>
#include <utility>

namespace calvora::assets {

namespace {

// Text types carry their charset: the page's files are UTF-8 and WebKit would
// otherwise guess from the bytes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypesByExtension{{
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".png", "image/png"},
    {".woff2", "font/woff2"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto file_name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return kDefaultContentType;
  const auto extension = file_name.substr(dot);
  for (const auto& [known, type] : kTypesByExtension) {
    if (extension == known) return type;
  }
  return kDefaultContentType;
}

}  // namespace calvora::assets
