// Phoenix channel frames in both formats: no crash; a decoded frame encodes and decodes to the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/realtime/phoenix_message.h"

using namespace calvora::realtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto format : {FrameFormat::array, FrameFormat::object}) {
    const auto message = decode_message(text, format);
    if (!message) continue;
    // Written and read back in the format it came in, a frame must return with all five fields
    // equal, so the encoder may lose nothing that the decoder accepted.
    const auto again = decode_message(encode_message(*message, format), format);
    if (!again || again->topic != message->topic || again->event != message->event ||
        again->payload != message->payload || again->ref != message->ref || again->join_ref != message->join_ref) {
      std::abort();
    }
    // The reply carries fields from the fuzzed frame; its text is dropped, as only a crash counts
    // here.
    encode_message(reply_error(*message, "fuzz"), format);
  }
  frame_format_for(text);
  return 0;
}
