/*
 * Starts a program with the null device as its three standard streams and keeps its process handle
 * for waiting, reading the exit code and ending it. Process::start opens the device, limits
 * inheritance to that one handle, builds the command line and calls CreateProcessW. exit_code is a
 * wait of zero length, so both share one way of telling a running process from an ended one. A
 * moved-from Process holds no handle.
 */
#include "shell/platform/windows/process.h"

#include <memory>
#include <utility>

#include "shell/platform/windows/command_line.h"
#include "shell/platform/windows/wide_text.h"

namespace calvora::platform::windows {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr still
    // calls the deleter for it.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    DeleteProcThreadAttributeList(list);
    HeapFree(GetProcessHeap(), 0, list);
  }
};
using AttributeList = std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// An inheritable handle on the null device, read and write.
OwnedHandle open_null_device() {
  // The TRUE marks the handle as inheritable, which a handle must be to stand in the attribute
  // list.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return OwnedHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The child inherits the null device's handle and nothing else of ours.
Result<AttributeList> inherit_only(HANDLE* handle) {
  // The first call is expected to fail: with no buffer it only stores the bytes needed for one
  // attribute in size.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* memory = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
  if (memory == nullptr) return fail("out of memory");
  if (!InitializeProcThreadAttributeList(memory, 1, 0, &size)) {
    // Saved before HeapFree, which may change the last error. The memory is freed by hand because
    // AttributeListDeleter may only run on a list that was initialized.
    const DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, memory);
    return fail(system_error_text(error));
  }
  AttributeList list(memory);
  // The list keeps the address of the handle, not a copy, so the caller's variable must outlive
  // the list. In start, inherited is declared before attributes and so goes after it.
  if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handle, sizeof(HANDLE), nullptr,
                                 nullptr)) {
    return fail(last_error_text());
  }
  return list;
}

}  // namespace

Result<Process> Process::start(const ProcessStart& start) {
  OwnedHandle null_device = open_null_device();
  if (null_device.get() == INVALID_HANDLE_VALUE) return fail(last_error_text());
  HANDLE inherited = null_device.get();
  auto attributes = inherit_only(&inherited);
  if (!attributes) return fail(attributes.error());

  STARTUPINFOEXW startup{};
  // The size of the extended structure, which EXTENDED_STARTUPINFO_PRESENT below calls for;
  // otherwise the attribute list would not be used.
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited;
  startup.StartupInfo.hStdOutput = inherited;
  startup.StartupInfo.hStdError = inherited;
  startup.lpAttributeList = attributes.value().get();

  std::wstring line = command_line(start.program.native(), start.arguments);
  const wchar_t* folder = start.working_folder.empty() ? nullptr : start.working_folder.c_str();
  PROCESS_INFORMATION created{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  // The program is passed by itself, so it is not searched for by the first word of the line. line
  // is a local copy because CreateProcessW may write into it. Inheritance has to be TRUE for the
  // standard handles to reach the child; the attribute list narrows it to that one.
  if (!CreateProcessW(start.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, folder,
                      &startup.StartupInfo, &created)) {
    return fail(last_error_text());
  }
  CloseHandle(created.hThread);
  return Process(created.hProcess, created.dwProcessId);
}

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
  // Without this test, assigning an object to itself would close the handle it goes on holding.
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Process::~Process() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

Result<std::optional<std::uint32_t>> Process::exit_code() const {
  return wait(std::chrono::milliseconds(0));
}

Result<std::optional<std::uint32_t>> Process::wait(std::chrono::milliseconds timeout) const {
  // The count must stay from 0 to below 0xFFFFFFFF, which means INFINITE. 0 only looks at the
  // state and returns at once.
  const DWORD waited = WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count()));
  if (waited == WAIT_TIMEOUT) return std::optional<std::uint32_t>();
  if (waited != WAIT_OBJECT_0) return fail(last_error_text());
  // Read only once the process has ended: a running one reports STILL_ACTIVE
  // (259), which is also a code a process may end with.
  DWORD code = 0;
  if (!GetExitCodeProcess(handle_, &code)) return fail(last_error_text());
  return std::optional<std::uint32_t>(code);
}

void Process::terminate(std::uint32_t code) const {
  // TerminateProcess only begins the end, so the wait follows. It is skipped on failure, where
  // waiting without a limit might never return.
  if (TerminateProcess(handle_, code)) WaitForSingleObject(handle_, INFINITE);
}

Result<std::filesystem::path> system_program(const std::filesystem::path& relative) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // On success the length leaves out the closing null; a buffer that is too small gives the size
  // needed instead, which is at least MAX_PATH.
  if (length == 0 || length >= MAX_PATH) return fail(last_error_text());
  // relative must not be an absolute path, since operator/ would then drop the system folder.
  return std::filesystem::path(std::wstring(folder, length)) / relative;
}

}  // namespace calvora::platform::windows
