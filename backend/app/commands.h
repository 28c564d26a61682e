// Running the commands; each returns the process exit code.
#pragma once

#include <filesystem>

#include "backend/app/command_line.h"

namespace calvora::app {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int run_serve(const ServeCommand& command, const std::filesystem::path& executable);
int run_admin_create(const AdminCreateCommand& command, const std::filesystem::path& executable);
int run_storage_put(const StoragePutCommand& command, const std::filesystem::path& executable);
int run_demo(const DemoCommand& command, const std::filesystem::path& executable);
// Prints the keys on standard output, for the operator (never into a log).
int run_keys(const KeysCommand& command);

}  // namespace calvora::app
