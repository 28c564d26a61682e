/*
 * Sorts a presented key into missing, invalid, publishable or service; the apikey header and the
 * bearer token both end in the same classify step.
 */
#include "backend/auth/api_keys.h"

#include "backend/crypto/crypto.h"

namespace calvora::auth {

ApiKeys::ApiKeys(std::string publishable, std::string service)
    : publishable_(std::move(publishable)), service_(std::move(service)) {}

KeyKind ApiKeys::classify(std::string_view key) const {
  // An empty header value counts as missing, just like an absent header.
  if (key.empty()) return KeyKind::missing;
  if (crypto::constant_time_equal(key, service_)) return KeyKind::service;
  if (crypto::constant_time_equal(key, publishable_)) return KeyKind::publishable;
  return KeyKind::invalid;
}

KeyKind ApiKeys::of_request(const http::Request& request) const {
  const auto key = request.headers.find("apikey");
  return key ? classify(*key) : KeyKind::missing;
}

bool ApiKeys::is_service_bearer(const http::Request& request) const {
  return classify(bearer_token(request)) == KeyKind::service;
}

std::string bearer_token(const http::Request& request) {
  const auto value = request.headers.find("authorization");
  // Seven is the length of "bearer " with its space. The scheme matches in any letter case, so
  // "BEARER abc" gives "abc".
  if (!value || value->size() < 7) return {};
  if (http::to_lower_ascii(value->substr(0, 7)) != "bearer ") return {};
  auto token = value->substr(7);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  return std::string(token);
}

}  // namespace calvora::auth
