// Started processes: CreateProcessW with an exact argument list, no console
// window and the null device for the standard streams; their wait, exit code
// and forced end.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/foundation/result.h"

namespace calvora::platform::windows {

struct ProcessStart {
  std::filesystem::path program;       // a full path: no search of the folders
  std::vector<std::wstring> arguments;  // after the program's name
  std::filesystem::path working_folder; // empty: the shell's own
};

// Owns the process handle; dropping the object lets go of the process, which
// keeps running.
class Process {
 public:
  // The system's error text when the process cannot be created.
  static Result<Process> start(const ProcessStart& start);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  std::uint32_t id() const { return id_; }

  // nullopt while it runs, else its exit code; the system's error text when
  // its state cannot be read.
  Result<std::optional<std::uint32_t>> exit_code() const;
  // Waits at most `timeout` for the end: the exit code, or nullopt if it still runs.
  Result<std::optional<std::uint32_t>> wait(std::chrono::milliseconds timeout) const;
  // Ends it with `code` and waits for the end; a failure is ignored.
  void terminate(std::uint32_t code) const;

 private:
  Process(HANDLE handle, std::uint32_t id) : handle_(handle), id_(id) {}
  HANDLE handle_ = nullptr;
  std::uint32_t id_ = 0;
};

// The full path of a program in the system folder ("C:\Windows\System32\...").
Result<std::filesystem::path> system_program(const std::filesystem::path& relative);

}  // namespace calvora::platform::windows
