/*
 * Turns the backend URL into the connect sources of the page's security policy. The URL is split
 * into scheme and authority, and the authority is checked character by character before any of it
 * is copied into the policy text. The checked URL and its WebSocket twin then join the command
 * channel's address as the sources handed to page_policy. A refused URL comes back as an error,
 * never as a partial policy.
 */
#include "shell/assets/security_policy.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "page_policy/content_security_policy.h"
#include "shell/foundation/origin.h"
#include "shell/bridge/command_channel.h"

namespace calvora::assets {

namespace {

constexpr std::uint32_t kMaxPort = 65535;

struct BackendOrigins {
  std::string http;       // "https://HOST[:PORT]"
  std::string websocket;  // "wss://HOST[:PORT]"
};

bool is_host_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool is_ipv6_literal_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// from_chars accepts no sign or space and reports overflow. The end check refuses "80x", where
// parsing stops early, and the range check refuses "0" and "70000".
bool valid_port(std::string_view digits) {
  if (digits.empty()) return false;
  std::uint32_t port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return ec == std::errc{} && end == digits.data() + digits.size() && port >= 1 && port <= kMaxPort;
}

// HOST[:PORT] with HOST a DNS name, an IPv4 address or a bracketed IPv6
// literal. Anything else (a path, a query, user info, spaces, quotes) fails:
// those characters would change the meaning of the policy.
bool valid_authority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // close == 1 means empty brackets, "[]".
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : authority.substr(1, close - 1)) {
      if (!is_ipv6_literal_char(c)) return false;
    }
    host = authority.substr(0, close + 1);
    const auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      // After the bracket only a port may follow, so "[::1]8080" fails and "[::1]:8080" passes.
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (!valid_port(port)) return false;
    }
    return true;
  }
  // Splits at the first colon, so an IPv6 address without brackets fails: "::1" leaves ":1" as its
  // port. A bare "HOST:" fails too, on the empty port.
  const auto colon = authority.find(':');
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!valid_port(port)) return false;
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    if (!is_host_name_char(c)) return false;
  }
  return true;
}

Result<BackendOrigins> backend_origins(std::string_view backend_url) {
  struct SchemePair {
    std::string_view prefix;
    std::string_view websocket_prefix;
  };
  constexpr std::array<SchemePair, 2> kSchemes{{{"https://", "wss://"}, {"http://", "ws://"}}};
  for (const auto& scheme : kSchemes) {
    if (!backend_url.starts_with(scheme.prefix)) continue;
    const auto authority = backend_url.substr(scheme.prefix.size());
    // Even a lone trailing slash fails here, since '/' is neither a host character nor a digit.
    if (!valid_authority(authority)) {
      return fail("The backend URL must be a bare http(s) origin (no user, path or query): " +
                  std::string(backend_url));
    }
    return BackendOrigins{std::string(backend_url),
                          std::string(scheme.websocket_prefix) + std::string(authority)};
  }
  return fail("The backend URL must start with https:// or http://: " + std::string(backend_url));
}

}  // namespace

Result<std::string> build_security_policy(std::string_view backend_url) {
  auto origins = backend_origins(backend_url);
  if (!origins) return fail(origins.error());

  const std::string channel = std::string(origin::kOrigin) + std::string(bridge::kChannelPathPrefix);
  // Spaces separate sources in a policy directive, which is why none may come from the URL itself.
  return page_policy::security_policy_with_connect_sources(channel + " " + origins.value().http + " " +
                                                           origins.value().websocket);
}

}  // namespace calvora::assets
