// Content types by file extension, for stored objects and the page's files.
#pragma once

#include <filesystem>
#include <string_view>

namespace calvora::http {

// "application/octet-stream" for anything unknown.
std::string_view content_type_for(const std::filesystem::path& file);

}  // namespace calvora::http
