/*
 * Holds the header list and the response builders. Names are lower-cased when stored and when
 * looked up, so plain comparison ignores case, and entries keep their order of insertion.
 */
#include "backend/http/message.h"

#include <algorithm>

namespace calvora::http {

std::string to_lower_ascii(std::string_view text) {
  std::string lower(text);
  // An explicit A to Z range does not depend on the locale and leaves UTF-8 bytes alone.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return lower;
}

// Replaces the first entry of that name; further ones made by add() stay.
void Headers::set(std::string_view name, std::string value) {
  const auto key = to_lower_ascii(name);
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

void Headers::add(std::string_view name, std::string value) {
  entries_.emplace_back(to_lower_ascii(name), std::move(value));
}

// Returns the first match. The view points into the entry, so it must not outlive a change to the
// headers.
std::optional<std::string_view> Headers::find(std::string_view name) const {
  const auto key = to_lower_ascii(name);
  for (const auto& entry : entries_) {
    if (entry.first == key) return std::string_view(entry.second);
  }
  return std::nullopt;
}

// A missing header and an empty one both give ""; use find() to tell them apart.
std::string Headers::get(std::string_view name) const {
  const auto value = find(name);
  return value ? std::string(*value) : std::string();
}

Response Response::json(int status, const nlohmann::json& value) {
  Response response;
  response.status = status;
  response.headers.set("content-type", "application/json");
  // Invalid UTF-8 is replaced; the default handler would throw.
  response.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

Response Response::text(int status, std::string content_type, std::string body) {
  Response response;
  response.status = status;
  response.headers.set("content-type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

Response Response::empty(int status) {
  Response response;
  response.status = status;
  return response;
}

}  // namespace calvora::http
