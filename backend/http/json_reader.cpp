/*
 * Checks the nesting of JSON text with a flat scan, then parses it without exceptions. Both
 * failures give a discarded value, so callers need one test, and the helpers below turn unusable
 * input into empty results.
 */
#include "backend/http/json_reader.h"

namespace calvora::http {

// Counts open brackets outside strings. With a limit of 64, the 64th open level passes and the
// 65th stops the scan.
bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    switch (text[i]) {
      case '"': {
        // Skip the string: only a quote or a backslash matters inside it.
        std::size_t j = i + 1;
        while (true) {
          j = text.find_first_of("\"\\", j);
          if (j == std::string_view::npos) return true;  // unterminated: the parser refuses it
          if (text[j] == '"') break;
          // Skips the backslash and the character it escapes, so \" does not end the string. Going
          // past the end is fine: the next search finds nothing.
          j += 2;
        }
        i = j + 1;
        continue;
      }
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth.
        if (depth > 0) --depth;
        break;
      default: break;
    }
    ++i;
  }
  return true;
}

nlohmann::json read_json(std::string_view text) {
  if (!json_nesting_within(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::ordered_json read_ordered_json(std::string_view text) {
  if (!json_nesting_within(text)) return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  return nlohmann::ordered_json::parse(text, nullptr, false);
}

std::string text_field(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

nlohmann::json parsed_object(std::string_view text) {
  auto value = read_json(text);
  // A discarded value is not an object either, so malformed text also gives {}.
  return value.is_object() ? value : nlohmann::json::object();
}

}  // namespace calvora::http
