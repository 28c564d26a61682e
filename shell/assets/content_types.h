// The content type the shell sends for each embedded file, by extension.
#pragma once

#include <string_view>

namespace calvora::assets {

inline constexpr std::string_view kDefaultContentType = "application/octet-stream";

// The ordinary type of the path's extension; kDefaultContentType for anything else.
std::string_view content_type_for(std::string_view path);

}  // namespace calvora::assets
