// The update hand-off's system side on Linux: /proc/self/exe, TMPDIR, and the
// POSIX helper started by posix_spawn in a session of its own, so that it
// outlives the shell and can be ended with everything it started.
#include "shell/platform/update_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "build_settings.h"
#include "shell/update/helper_scripts.h"

extern char** environ;

namespace calvora::platform {

namespace {

constexpr const char* kShell = "/bin/sh";
constexpr const char* kNullDevice = "/dev/null";
// The first descriptor after the three standard streams; from here up, nothing the shell has open
// reaches the helper.
constexpr int kFirstInheritedDescriptor = 3;
// SIGKILL, number 9, is thus reported as 137.
constexpr std::uint32_t kSignalExitBase = 128;  // how a shell reports a death by signal

std::string error_text(int code) { return std::generic_category().message(code); }

// Tracks one child and reaps it. A child can be reaped only once, and its pid may then be reused,
// so the first result is kept in code_ and ended_ stops later waits and kills. Nothing is locked,
// so calls on one object must not overlap. Destroying the object neither ends the helper nor waits
// for it, which lets the helper outlive the shell.
class PosixHelperProcess final : public UpdateHelperProcess {
 public:
  explicit PosixHelperProcess(pid_t pid) : pid_(pid) {}

  // Polls without blocking. An empty optional means the helper is still running; a failed wait
  // records nothing, so the next call asks the system again.
  Result<std::optional<std::uint32_t>> exit_code() override {
    if (ended_) return std::optional<std::uint32_t>(code_);
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got < 0) return fail(error_text(errno));
    if (got == 0) return std::optional<std::uint32_t>();
    record(status);
    return std::optional<std::uint32_t>(code_);
  }

  void terminate() override {
    if (ended_) return;
    // The negative pid addresses the whole group, so commands the script started, and that stayed
    // in the group, end with it.
    kill(-pid_, SIGKILL);  // the helper leads its own process group
    int status = 0;
    // Collects the killed child so that it does not remain a zombie; a signal can interrupt the
    // wait, hence the retry.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    record(status);
  }

 private:
  // Keeps a normal exit's own code, so exit 3 gives 3, and moves a death by signal above
  // kSignalExitBase.
  void record(int status) {
    ended_ = true;
    if (WIFEXITED(status)) code_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) code_ = kSignalExitBase + static_cast<std::uint32_t>(WTERMSIG(status));
  }

  pid_t pid_;
  bool ended_ = false;
  std::uint32_t code_ = 1;
};

// Holds the two descriptions posix_spawn needs, so that every early return in start_helper
// releases them. Copying is disabled because two destructors would then release the same C
// structures.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 or the error number of the first step that failed.
  int prepare(const std::string& folder) {
    // The child carries out file actions in the order they are added: the standard streams go to
    // the null device, higher descriptors are closed, then the folder changes.
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      const int flags = descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY;
      if (int e = posix_spawn_file_actions_addopen(&actions_, descriptor, kNullDevice, flags, 0)) return e;
    }
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions_, kFirstInheritedDescriptor)) return e;
    if (int e = posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str())) return e;
    // A fresh session: no terminal, no signal meant for the shell's group; the
    // shell's blocked signals and ignored ones are not the helper's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    if (int e = posix_spawnattr_setsigmask(&attributes_, &none)) return e;
    if (int e = posix_spawnattr_setsigdefault(&attributes_, &defaults)) return e;
    // The mask and the default set count only with their flags. POSIX_SPAWN_SETSID also creates
    // the process group that terminate() kills.
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

class LinuxUpdateSystem final : public UpdateSystem {
 public:
  Result<std::filesystem::path> executable_path() override {
    std::error_code error;
    // The kernel's link gives the running executable whatever argv[0] or the working directory
    // says.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(error.message());
    return path;
  }

  Result<std::filesystem::path> temporary_folder() override {
    std::error_code error;
    // Uses /tmp when the environment names no folder, and fails when the result is not a
    // directory.
    auto path = std::filesystem::temp_directory_path(error);
    if (error) return fail(error.message());
    return path;
  }

  std::uint32_t process_id() override { return static_cast<std::uint32_t>(getpid()); }

  HelperScript helper_script() override {
    return HelperScript{std::string(update::kPosixScriptName), update::install_sh_text(settings::kMakerSiteUrl)};
  }

  // Returns as soon as the helper is started; how the script fares shows later through
  // exit_code(). Naming the shell explicitly means the script file needs no execute permission.
  Result<std::unique_ptr<UpdateHelperProcess>> start_helper(const std::filesystem::path& script,
                                                            const std::filesystem::path& folder) override {
    SpawnSetup setup;
    if (int e = setup.prepare(folder.string())) return fail(error_text(e));
    std::string shell(kShell);
    // The shell opens this path after the change of folder, so a relative one would be looked up
    // inside folder.
    std::string script_path = script.string();
    std::vector<char*> argv{shell.data(), script_path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno. The helper gets a copy of
    // this process's environment.
    if (int e = posix_spawn(&pid, kShell, setup.actions(), setup.attributes(), argv.data(), environ)) {
      return fail(error_text(e));
    }
    return std::unique_ptr<UpdateHelperProcess>(std::make_unique<PosixHelperProcess>(pid));
  }
};

}  // namespace

UpdateSystem& system_update_helper() {
  // Built on the first call and shared by all callers; it holds no state of its own.
  static LinuxUpdateSystem system;
  return system;
}

}  // namespace calvora::platform
