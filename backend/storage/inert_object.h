// How a stored object is labelled when served, so that no browser runs what an
// uploader put in it: a content type from a short allow-list (anything else is
// application/octet-stream), no sniffing, a sandbox, and a download rather
// than a display for whatever is not an image or a PDF.
#pragma once

#include <string_view>

#include "backend/http/message.h"

namespace calvora::storage {

// The type an object of this (extension-derived or sniffed) type is served as.
std::string_view stored_object_type(std::string_view content_type);

// Sets content-type, x-content-type-options, content-security-policy and,
// unless the caller named a download already, content-disposition.
void label_stored_object(http::Response& response, std::string_view content_type);

}  // namespace calvora::storage
