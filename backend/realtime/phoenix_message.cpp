/*
 * Translates between websocket text and PhoenixMessage in the two frame layouts. frame_format_for
 * picks the layout from the client's version, and the same format is then passed to decode_message
 * and encode_message. Decoding gathers the fields from either layout first and checks their types
 * in one place afterwards.
 */
#include "backend/realtime/phoenix_message.h"

#include "backend/http/json_reader.h"

namespace calvora::realtime {

namespace {

constexpr std::size_t kArrayFrameFields = 5;

bool is_ref(const nlohmann::json& value) { return value.is_null() || value.is_string(); }

// Some clients send numeric refs; they are echoed as sent, so keep them.
bool is_ref_lenient(const nlohmann::json& value) { return is_ref(value) || value.is_number_integer(); }

}  // namespace

std::optional<FrameFormat> frame_format_for(std::string_view vsn) {
  // A client that names no version gets the object layout.
  if (vsn.empty() || vsn == "1.0.0") return FrameFormat::object;
  if (vsn == "2.0.0") return FrameFormat::array;
  return std::nullopt;
}

std::optional<PhoenixMessage> decode_message(std::string_view text, FrameFormat format) {
  const auto json = http::read_json(text);
  if (json.is_discarded()) return std::nullopt;
  PhoenixMessage message;
  nlohmann::json topic;
  nlohmann::json event;
  if (format == FrameFormat::array) {
    if (!json.is_array() || json.size() != kArrayFrameFields) return std::nullopt;
    message.join_ref = json[0];
    message.ref = json[1];
    topic = json[2];
    event = json[3];
    message.payload = json[4];
  } else {
    if (!json.is_object()) return std::nullopt;
    // Missing fields become null here. That is valid for the refs, but a missing topic or event
    // then fails the string check below.
    message.join_ref = json.value("join_ref", nlohmann::json());
    message.ref = json.value("ref", nlohmann::json());
    topic = json.value("topic", nlohmann::json());
    event = json.value("event", nlohmann::json());
    // Only an absent payload becomes an empty object; an explicit null stays null and the frame is
    // rejected.
    message.payload = json.value("payload", nlohmann::json::object());
  }
  if (!is_ref_lenient(message.join_ref) || !is_ref_lenient(message.ref)) return std::nullopt;
  if (!topic.is_string() || !event.is_string() || !message.payload.is_object()) return std::nullopt;
  message.topic = topic.get<std::string>();
  message.event = event.get<std::string>();
  return message;
}

std::string encode_message(const PhoenixMessage& message, FrameFormat format) {
  if (format == FrameFormat::array) {
    // array() is spelled out because a plain brace list leaves the library to choose between array
    // and object.
    return nlohmann::json::array({message.join_ref, message.ref, message.topic, message.event, message.payload}).dump();
  }
  return nlohmann::json{{"join_ref", message.join_ref},
                        {"ref", message.ref},
                        {"topic", message.topic},
                        {"event", message.event},
                        {"payload", message.payload}}
      .dump();
}

PhoenixMessage reply_ok(const PhoenixMessage& to, nlohmann::json response) {
  // The refs are copied back unchanged, a numeric one included, so the client can pair the reply
  // with its request.
  return {to.join_ref, to.ref, to.topic, "phx_reply", {{"status", "ok"}, {"response", std::move(response)}}};
}

PhoenixMessage reply_error(const PhoenixMessage& to, const std::string& reason) {
  return {to.join_ref, to.ref, to.topic, "phx_reply", {{"status", "error"}, {"response", {{"reason", reason}}}}};
}

}  // namespace calvora::realtime
