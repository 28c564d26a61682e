// The native command table: names matched exactly; anything else runs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/foundation/result.h"

namespace calvora::bridge {

enum class RunsOn { main_thread, worker };

struct CommandCall {
  std::vector<std::uint8_t> body;              // raw body: JSON arguments or the bytes themselves
  bool raw_body = false;                       // the page sent bytes, not JSON arguments
  std::map<std::string, std::string> headers;  // the call's text headers, names lower-cased
};

// A command returns its JSON result (null for none) or a failure text. The
// call is the command's to keep: it may move the body out.
using CommandHandler = std::function<Result<nlohmann::json>(CommandCall&)>;

struct Command {
  std::string name;
  RunsOn runs_on;
  CommandHandler handler;
};

class CommandTable {
 public:
  void add(std::string name, RunsOn runs_on, CommandHandler handler);
  const Command* find(std::string_view name) const;  // nullptr for an unknown name
  std::vector<std::string_view> names() const;        // in name order

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace calvora::bridge
