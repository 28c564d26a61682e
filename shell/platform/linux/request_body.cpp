/*
 * Turns a request body into a byte vector, or into a refusal with a status and a text. The first
 * stream is counted to learn the length, the second is read into a buffer of that size, and a
 * probe for one more byte confirms that both held the same amount. The reads block the calling
 * thread and cannot be cancelled.
 */
#include "shell/platform/linux/request_body.h"

#include <algorithm>
#include <limits>

#include "shell/platform/large_pages.h"

namespace calvora::platform::linux_gtk {

namespace {

constexpr const char* kUnreadable = "The call could not be read: ";
constexpr const char* kTooLarge = "The call is too large";
constexpr const char* kChangedLength = "its length changed while it was read";

// Takes over the error and frees it, so callers must not use it afterwards.
BodyRefusal unreadable(GError* error) {
  std::string text = std::string(kUnreadable) + (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return BodyRefusal{400, std::move(text)};
}

// The stream's length up to max_bytes + 1 (one past means too large).
std::variant<std::size_t, BodyRefusal> count_bytes(GInputStream* stream, std::size_t max_bytes) {
  std::size_t total = 0;
  while (total <= max_bytes) {
    GError* error = nullptr;
    // Asking for one byte past the limit tells a full body from one too large. With a limit of 10,
    // a 10-byte body brings total to 10 and the next skip returns 0; an 11-byte body brings it to
    // 11, which ends the loop.
    const gssize skipped = g_input_stream_skip(stream, max_bytes + 1 - total, nullptr, &error);
    if (skipped < 0) return unreadable(error);
    if (skipped == 0) break;
    total += static_cast<std::size_t>(skipped);
  }
  return total;
}

}  // namespace

std::variant<std::vector<std::uint8_t>, BodyRefusal> read_request_body(GInputStream* sizing, GInputStream* body,
                                                                        std::size_t max_bytes) {
  static_assert(sizeof(gsize) == sizeof(std::size_t));
  if (body == nullptr || sizing == nullptr) return std::vector<std::uint8_t>{};
  // GIO takes no count above gssize's maximum. The minus one leaves room for max + 1, which would
  // wrap to 0 for the largest size_t.
  const std::size_t max = std::min<std::size_t>(max_bytes, std::numeric_limits<gssize>::max() - 1);
  auto counted = count_bytes(sizing, max);
  if (auto* refused = std::get_if<BodyRefusal>(&counted)) return std::move(*refused);
  const std::size_t length = std::get<std::size_t>(counted);
  if (length > max) return BodyRefusal{413, kTooLarge};

  // A document's call carries tens of megabytes: advised before the first write.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(length);
  prefer_large_pages(bytes.data(), length);
  // Stays within the reserved capacity, so the block just advised is the one filled.
  bytes.resize(length);
  gsize read = 0;
  GError* error = nullptr;
  // An early end of the stream is not an error here; it only leaves read below length, which the
  // comparison at the end catches.
  if (length > 0 && !g_input_stream_read_all(body, bytes.data(), length, &read, nullptr, &error)) {
    return unreadable(error);
  }
  std::uint8_t extra = 0;
  gsize beyond = 0;
  // Leaves beyond at 0 only at the end of the stream. It runs for length 0 too, so a body counted
  // as empty must also read as empty.
  if (!g_input_stream_read_all(body, &extra, 1, &beyond, nullptr, &error)) return unreadable(error);
  if (read != length || beyond != 0) return BodyRefusal{400, std::string(kUnreadable) + kChangedLength};
  return bytes;
}

}  // namespace calvora::platform::linux_gtk
