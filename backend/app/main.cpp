// calvora-backend: parses the command line and runs one command.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/app/command_line.h"
#include "backend/app/commands.h"

namespace {

// The /proc/self/exe link names the running binary even when argv[0] is a bare command name. If
// the link can't be read, argv[0] is resolved against the current directory.
std::filesystem::path executable_path(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0) : self;
}

// Inherits the call operator of each lambda, so overload resolution picks the one that takes the
// variant's current alternative. An alternative that no lambda accepts fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// The umask is set before a command can create files: one requested with mode 0666 ends up 0600,
// and a folder requested with 0777 ends up 0700.
int main(int argc, char** argv) {
  using namespace calvora::app;
  ::umask(0077);  // everything in the data folder is private to its owner
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto executable = executable_path(argv[0]);
  return std::visit(Overloaded{
                        [&](const ServeCommand& c) { return run_serve(c, executable); },
                        [&](const AdminCreateCommand& c) { return run_admin_create(c, executable); },
                        [&](const StoragePutCommand& c) { return run_storage_put(c, executable); },
                        [&](const DemoCommand& c) { return run_demo(c, executable); },
                        [&](const KeysCommand& c) { return run_keys(c); },
                        [](const HelpCommand& c) {
                          std::fputs(c.text.c_str(), stdout);
                          return kExitOk;
                        },
                        [](const UsageError& e) {
                          std::fprintf(stderr, "calvora-backend: %s", e.message.c_str());
                          return kExitUsage;
                        },
                    },
                    parse_command_line(arguments));
}
