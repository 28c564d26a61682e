#include "backend/http/limits.h"

#include "backend/http/message.h"

namespace calvora::http {

std::size_t body_limit_for(std::string_view method, std::string_view target,
                           std::string_view content_type) {
  const bool writes = method == "POST" || method == "PUT";
  if (!writes) return kMaxJsonBodyBytes;
  if (to_lower_ascii(content_type).starts_with("multipart/form-data")) return kMaxUploadBodyBytes;
  const bool storage_upload = target.starts_with("/storage/v1/object/") &&
                              !target.starts_with("/storage/v1/object/sign/");
  return storage_upload ? kMaxUploadBodyBytes : kMaxJsonBodyBytes;
}

}  // namespace calvora::http
