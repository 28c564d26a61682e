// The one way the server reads JSON text: request bodies, stored columns,
// WebSocket messages, registry answers, tokens. Nesting is limited before the
// parser builds anything, since copying, comparing, writing and destroying a
// value all recurse once per level.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvora::http {

// Objects and arrays inside each other, the outermost counted as 1. Real
// bodies nest three or four levels; sign-up metadata is carried one level down
// inside an access token, which stays within the limit since the body that
// brought it did.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether no object or array in `text` lies deeper than `limit`. Exact for
// well-formed JSON; text that is not JSON may pass and is refused by the parser.
bool json_nesting_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The parsed value, or a discarded one (is_discarded()) for malformed text or
// text nested deeper than kMaxJsonDepth.
nlohmann::json read_json(std::string_view text);
nlohmann::ordered_json read_ordered_json(std::string_view text);

}  // namespace calvora::http
