// The one way the server reads JSON text: request bodies, stored columns,
// WebSocket messages, registry answers, tokens. Nesting is limited before the
// parser builds anything, since copying, comparing, writing and destroying a
// value all recurse once per level.
#pragma once

#include <cstddef>
#include <string>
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

// The string member `key` of `object`, or "" when `object` is not an object or
// the member is missing or not a string: how request bodies and stored objects
// are read field by field.
std::string text_field(const nlohmann::json& object, std::string_view key);

// A stored JSON column read as an object; anything else reads as the empty object.
nlohmann::json parsed_object(std::string_view text);

}  // namespace calvora::http
