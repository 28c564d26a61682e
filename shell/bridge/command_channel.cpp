#include "shell/bridge/command_channel.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <exception>

namespace calvora::bridge {

namespace {

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kCommandHeaderPrefix = "x-";
// What the bridge script declares for a byte payload.
constexpr std::string_view kBytesType = "application/octet-stream";

ChannelReply error_reply(int status, std::string text) {
  return ChannelReply{status, std::string(kTextType), std::move(text)};
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return lower;
}

// Header names should arrive lower-cased; a platform that forgets must not
// turn the token check or the forwarded headers into a case lottery.
const std::string* find_header(const std::map<std::string, std::string>& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (lower_ascii(key) == name) return &value;
  }
  return nullptr;
}

bool same_secret(std::string_view given, std::string_view expected) {
  // The length is not secret (it is fixed per build); the bytes are.
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace

CommandChannel::CommandChannel(const CommandTable& table, std::string origin, std::string token)
    : table_(table), origin_(std::move(origin)), token_(std::move(token)) {}

std::variant<ChannelReply, const Command*> CommandChannel::authorize(const ChannelRequestHead& head) const {
  // Each check answers a way a foreign document reaches the handler: another
  // web view, an <img> GET, a cross-origin fetch or form, a no-cors POST (no
  // Origin, but a Referer), and finally anything without the per-launch token
  // that only our own document-start script knows.
  if (!head.from_own_view) return error_reply(403, "Forbidden: not the window's own page");
  if (head.method != "POST") return error_reply(403, "Forbidden: commands are posted");
  if (head.origin && *head.origin != origin_) return error_reply(403, "Forbidden: foreign origin");
  if (!head.referer || !head.referer->starts_with(origin_ + "/")) {
    return error_reply(403, "Forbidden: not called from the page");
  }
  const auto* token = find_header(head.headers, kTokenHeader);
  if (token == nullptr || !same_secret(*token, token_)) return error_reply(403, "Forbidden: bad bridge token");

  if (!head.path.starts_with(kChannelPathPrefix)) return error_reply(404, "Not a command");
  // The name is taken literally: no percent-decoding, no sub-paths, so no
  // spelling of a path can reach a command other than by its exact name.
  const auto name = std::string_view(head.path).substr(kChannelPathPrefix.size());
  if (name.find('/') != std::string_view::npos) return error_reply(404, "Unknown command");
  const Command* command = table_.find(name);
  if (command == nullptr) return error_reply(404, "Unknown command");
  return command;
}

ChannelReply CommandChannel::run(const Command& command, const ChannelRequestHead& head,
                                 std::vector<std::uint8_t> body) const {
  CommandCall call;
  call.body = std::move(body);
  const auto* content_type = find_header(head.headers, "content-type");
  call.raw_body = content_type != nullptr && *content_type == kBytesType;
  for (const auto& [name, value] : head.headers) {
    auto lower = lower_ascii(name);
    if (lower.starts_with(kCommandHeaderPrefix) && lower != kTokenHeader) call.headers[std::move(lower)] = value;
  }
  try {
    auto result = command.handler(call);
    if (!result) return error_reply(400, result.error());
    const auto& value = result.value();
    return ChannelReply{200, std::string(kJsonType), value.dump()};
  } catch (const std::exception& error) {
    return error_reply(500, command.name + " failed: " + error.what());
  } catch (...) {
    return error_reply(500, command.name + " failed");
  }
}

}  // namespace calvora::bridge
