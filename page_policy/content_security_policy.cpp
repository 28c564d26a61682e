/*
 * Builds the policy as a single line by placing the caller's connect sources, unchanged, among
 * fixed directives and joining them in array order.
 */
#include "page_policy/content_security_policy.h"

#include <array>

namespace calvora::page_policy {

std::string security_policy_with_connect_sources(std::string_view connect_sources) {
  const std::array<std::string, 8> directives{
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' blob: data:",
      "connect-src " + std::string(connect_sources),
      "object-src 'none'",
      "base-uri 'self'",
      "form-action 'self'",
  };
  std::string policy;
  for (const auto& directive : directives) {
    // Separates directives without leaving a semicolon at either end.
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

}  // namespace calvora::page_policy
