// The two API keys: the publishable key (public, in the page build) and the
// service key (generated into the data folder, for server-side callers).
#pragma once

#include <string>
#include <string_view>

#include "backend/http/message.h"

namespace calvora::auth {

enum class KeyKind { missing, invalid, publishable, service };

class ApiKeys {
 public:
  ApiKeys(std::string publishable, std::string service);
  KeyKind classify(std::string_view key) const;
  KeyKind of_request(const http::Request& request) const;  // the apikey header
  bool is_service_bearer(const http::Request& request) const;

 private:
  std::string publishable_;
  std::string service_;
};

// The token of "Authorization: Bearer <token>", or "".
std::string bearer_token(const http::Request& request);

}  // namespace calvora::auth
