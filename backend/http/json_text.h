// JSON text written straight into a buffer, for replies too large or too hot
// to build as a document tree first (a page of sales). Strings are escaped as
// nlohmann's dump escapes them; invalid UTF-8 becomes U+FFFD, as in the
// replies built by Response::json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calvora::http {

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

// Appends "key": with the key quoted (keys are constants of the caller).
void append_json_key(std::string& out, std::string_view key);

void append_json_integer(std::string& out, std::int64_t value);

}  // namespace calvora::http
