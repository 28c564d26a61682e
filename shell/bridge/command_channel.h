// The command channel: the page's shellBridge.invoke(name, payload, {headers})
// arrives as a POST to <origin>/__ipc/<name>. Every call is checked (our own
// web view, our own origin, the per-launch token) before the command table is
// consulted; a command then runs with the raw body and its text headers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/bridge/command_table.h"

namespace calvora::bridge {

inline constexpr std::string_view kChannelPathPrefix = "/__ipc/";
inline constexpr std::string_view kTokenHeader = "x-calvora-bridge";

// What the platform layer reads from the web view's request before the body.
struct ChannelRequestHead {
  bool from_own_view = false;         // the request's web view is the main window's
  std::string method;                 // "POST"
  std::string path;                   // "/__ipc/save_document"
  std::optional<std::string> origin;  // Origin header, when present
  std::optional<std::string> referer; // Referer header, when present
  std::map<std::string, std::string> headers;  // every header, names lower-cased
};

struct ChannelReply {
  int status = 200;          // 200: body is the JSON result; otherwise body is the error text
  std::string content_type;  // "application/json" or "text/plain; charset=utf-8"
  std::string body;
};

class CommandChannel {
 public:
  // origin: "calvora://app"; token: the per-launch secret baked into the bridge script.
  CommandChannel(const CommandTable& table, std::string origin, std::string token);

  // Checks the caller and finds the command. Either a refusal to send back at
  // once, or the command to run (the platform reads the body, on a worker
  // when the command runs there, then calls run()).
  std::variant<ChannelReply, const Command*> authorize(const ChannelRequestHead& head) const;

  // Runs the command; exceptions and failures become error replies.
  ChannelReply run(const Command& command, const ChannelRequestHead& head,
                   std::vector<std::uint8_t> body) const;

 private:
  const CommandTable& table_;
  std::string origin_;
  std::string token_;
};

}  // namespace calvora::bridge
