/*
 * Chooses a request's body limit from its header alone: method first, then content type, then the
 * declared upload routes.
 */
#include "backend/http/limits.h"

#include "backend/http/message.h"

namespace calvora::http {

void BodyLimits::add_upload_route(std::string prefix, std::string except) {
  uploads_.push_back({std::move(prefix), std::move(except)});
}

std::size_t BodyLimits::limit_for(std::string_view method, std::string_view target,
                                  std::string_view content_type) const {
  const bool writes = method == "POST" || method == "PUT";
  if (!writes) return kMaxJsonBodyBytes;
  if (to_lower_ascii(content_type).starts_with("multipart/form-data")) return kMaxUploadBodyBytes;
  for (const auto& route : uploads_) {
    // With prefix "/a/" and except "/a/b", "/a/c" gets the upload limit, while "/a/b/c" does not
    // through this route.
    if (target.starts_with(route.prefix) && (route.except.empty() || !target.starts_with(route.except))) {
      return kMaxUploadBodyBytes;
    }
  }
  return kMaxJsonBodyBytes;
}

}  // namespace calvora::http
