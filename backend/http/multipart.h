// multipart/form-data bodies (RFC 7578), as a browser's FormData sends them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::http {

struct FormPart {
  std::string name;
  std::optional<std::string> file_name;  // present for file fields
  std::string content_type;              // "text/plain" when the part names none
  std::string data;
};

// The boundary parameter of a multipart/form-data Content-Type, if it is one.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Fails (nullopt) on a body that does not follow the boundary structure.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace calvora::http
