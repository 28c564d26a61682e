// Percent-decoding and query strings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace calvora::http {

// Decodes %XX escapes; with plus_as_space also '+' (query strings). Fails on a
// malformed escape rather than guessing.
std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space = false);

// Encodes everything but unreserved characters and '/'.
std::string percent_encode_path(std::string_view text);

// Query parameters; the last value of a repeated key wins. Malformed pairs are skipped.
std::map<std::string, std::string> parse_query(std::string_view query);

}  // namespace calvora::http
