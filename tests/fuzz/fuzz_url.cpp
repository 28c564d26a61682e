// Percent-decoding and query strings: no crash, and decoding what was encoded gives it back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/http/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calvora::http::percent_decode(text, false);
  calvora::http::percent_decode(text, true);
  calvora::http::parse_query(text);
  const auto round_trip = calvora::http::percent_decode(calvora::http::percent_encode_path(text));
  if (!round_trip || *round_trip != text) std::abort();
  return 0;
}
