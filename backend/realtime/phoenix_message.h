// Phoenix channel frames: vsn 2.0.0 sends [join_ref, ref, topic, event,
// payload] arrays, vsn 1.0.0 the same fields as an object. Decoding rejects
// anything else, so a session can close on it instead of guessing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvora::realtime {

enum class FrameFormat { array, object };  // vsn 2.0.0, vsn 1.0.0

struct PhoenixMessage {
  nlohmann::json join_ref;  // string or null
  nlohmann::json ref;       // string or null
  std::string topic;
  std::string event;
  nlohmann::json payload = nlohmann::json::object();
};

// The format a client asked for with ?vsn=; none for a version we do not speak.
std::optional<FrameFormat> frame_format_for(std::string_view vsn);

std::optional<PhoenixMessage> decode_message(std::string_view text, FrameFormat format);
std::string encode_message(const PhoenixMessage& message, FrameFormat format);

// A reply to `to`: same join_ref, ref and topic.
PhoenixMessage reply_ok(const PhoenixMessage& to, nlohmann::json response = nlohmann::json::object());
PhoenixMessage reply_error(const PhoenixMessage& to, const std::string& reason);

}  // namespace calvora::realtime
