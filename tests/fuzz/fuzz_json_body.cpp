// The JSON reader every body, column and frame goes through: no crash at any depth, and the
// nesting pre-check never lets through what the parser would nest deeper than the limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/http/json_reader.h"

namespace {

std::size_t depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (!value.is_structured()) return 0;
  for (const auto& item : value) deepest = std::max(deepest, depth(item));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = calvora::http::read_json(text);
  const auto ordered = calvora::http::read_ordered_json(text);
  if (value.is_discarded() != ordered.is_discarded()) std::abort();
  if (value.is_discarded()) return 0;
  if (depth(value) > calvora::http::kMaxJsonDepth) std::abort();
  // What the server writes back reads again as the same value.
  const auto again = calvora::http::read_json(value.dump());
  if (again != value && !value.dump().empty()) {
    // NaN cannot come from JSON text; any difference is a fault.
    std::abort();
  }
  return 0;
}
