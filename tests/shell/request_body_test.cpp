#include "shell/platform/linux/request_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace calvora::platform::linux_gtk {
namespace {

// A stream over `bytes` handed out in pieces of `piece` bytes, as a body that
// arrives in several elements.
GInputStream* stream_of(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
  GInputStream* stream = g_memory_input_stream_new();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t length = std::min(piece, bytes.size() - at);
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), g_memdup2(bytes.data() + at, length), length, g_free);
  }
  return stream;
}

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

struct Case {
  const char* name;
  std::size_t sizing_bytes;  // what the counted stream holds
  std::size_t body_bytes;    // what the read stream holds
  std::size_t max_bytes;
  int refusal_status;        // 0: read
  std::string refusal_text;
};

TEST(RequestBody, ReadsTheWholeBodyInOneBufferOrRefusesIt) {
  constexpr std::size_t kLarge = (3u << 20) + 17;
  const std::vector<Case> cases = {
      {"several pieces, one exact buffer", kLarge, kLarge, kLarge, 0, ""},
      {"exactly at the limit", 1000, 1000, 1000, 0, ""},
      {"one byte over the limit", 1001, 1001, 1000, 413, "The call is too large"},
      {"far over the limit", kLarge, kLarge, 1000, 413, "The call is too large"},
      {"a body longer than counted", 100, 101, 1000, 400,
       "The call could not be read: its length changed while it was read"},
      {"a body shorter than counted", 100, 99, 1000, 400,
       "The call could not be read: its length changed while it was read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = pattern(std::max(c.sizing_bytes, c.body_bytes));
    GInputStream* sizing = stream_of({bytes.begin(), bytes.begin() + static_cast<long>(c.sizing_bytes)}, 65536 + 3);
    GInputStream* body = stream_of({bytes.begin(), bytes.begin() + static_cast<long>(c.body_bytes)}, 1u << 20);
    auto result = read_request_body(sizing, body, c.max_bytes);
    if (c.refusal_status == 0) {
      auto* read = std::get_if<std::vector<std::uint8_t>>(&result);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(*read, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.body_bytes)));
      // Allocated once at its final length: no spare capacity from growing.
      EXPECT_EQ(read->capacity(), read->size());
    } else {
      auto* refused = std::get_if<BodyRefusal>(&result);
      ASSERT_NE(refused, nullptr);
      EXPECT_EQ(refused->status, c.refusal_status);
      EXPECT_EQ(refused->text, c.refusal_text);
    }
    g_object_unref(sizing);
    g_object_unref(body);
  }
}

TEST(RequestBody, ACallWithoutABodyHasAnEmptyOne) {
  auto result = read_request_body(nullptr, nullptr, 1000);
  auto* read = std::get_if<std::vector<std::uint8_t>>(&result);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->empty());
}

}  // namespace
}  // namespace calvora::platform::linux_gtk
