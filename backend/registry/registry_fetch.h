// One outside call to a registry: GET or POST with a JSON body, bounded in
// time (connect and total) and in size. The answer's status and parsed body,
// or RegistryUnreachable when there is no usable answer at all.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace calvora::registry {

struct OutsideRequest {
  std::string url;
  std::string json_body;  // empty: GET, else POST with this body
  std::chrono::seconds connect_timeout;
  std::chrono::seconds total_timeout;
  std::size_t max_answer_bytes;
};

struct OutsideAnswer {
  long status = 0;
  nlohmann::json body;  // discarded when the body is not JSON
};

// No connection, a timeout, an oversized answer. The message is for the log.
class RegistryUnreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

OutsideAnswer fetch_registry(const OutsideRequest& request);

// Percent-encoding of a query value or path segment (RFC 3986 unreserved kept).
std::string url_encoded(std::string_view text);

}  // namespace calvora::registry
