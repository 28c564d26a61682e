// multipart/form-data: the first line of the input is the Content-Type, the rest the body.
// No crash; every part's data lies inside the body.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/http/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto eol = input.find('\n');
  const auto content_type = input.substr(0, eol);
  const auto body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  const auto boundary = calvora::http::multipart_boundary(content_type);
  const auto parts = calvora::http::parse_multipart(body, boundary ? *boundary : std::string_view("b"));
  if (!parts) return 0;
  std::size_t total = 0;
  for (const auto& part : *parts) total += part.data.size();
  if (total > body.size()) std::abort();
  return 0;
}
