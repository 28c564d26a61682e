// The command line: serve, admin create, storage put, demo, keys, and --help for each.
// Parsing is pure; running is in commands.h.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace calvora::app {

struct ServeCommand {
  std::optional<std::string> data_dir;
  std::optional<std::string> listen;
};
struct AdminCreateCommand {
  std::optional<std::string> data_dir;
  std::string email;
};
struct StoragePutCommand {
  std::optional<std::string> data_dir;
  std::string bucket;
  std::string path;
  std::string file;
};
struct DemoCommand {
  std::optional<std::string> data_dir;
};
struct KeysCommand {
  std::optional<std::string> data_dir;
};
struct HelpCommand {
  std::string text;
};
struct UsageError {
  std::string message;  // what was wrong, followed by the usage of that command
};

using Command =
    std::variant<ServeCommand, AdminCreateCommand, StoragePutCommand, DemoCommand, KeysCommand, HelpCommand,
                 UsageError>;

Command parse_command_line(const std::vector<std::string>& arguments);  // without the program name

}  // namespace calvora::app
