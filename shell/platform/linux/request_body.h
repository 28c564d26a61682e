// Reading a custom-scheme request's body into memory in one allocation of
// its exact length. WebKit keeps its own copy of the body for the whole
// request; a buffer grown while reading would on top of that hold its old and
// its new block at once (a 100 MiB body: 64 + 128 MiB at the last step).
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace calvora::platform::linux_gtk {

struct BodyRefusal {
  int status;  // 400: unreadable, 413: larger than allowed
  std::string text;
};

// sizing and body are two streams over the same request body (WebKit hands
// out a fresh one on each call): the first is only counted, without keeping
// anything, the second is then read into a buffer of that length. Either may
// be null for a call without a body. Bodies over max_bytes are refused once
// counting passes the limit, before anything is kept.
std::variant<std::vector<std::uint8_t>, BodyRefusal> read_request_body(GInputStream* sizing, GInputStream* body,
                                                                        std::size_t max_bytes);

}  // namespace calvora::platform::linux_gtk
