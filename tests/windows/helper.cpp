// A small Windows program that the process and update tests start:
//   args <file> [arguments...]   writes its own command line's arguments to <file>, one per line, UTF-8
//   exit <code>                  ends with <code> (decimal or 0x hexadecimal)
//   ready [<delay ms>]           waits, then writes "ready" into its working folder and waits 30 s
//   hang                         waits 60 s
//   streams <file>               writes whether each standard handle is the null device (1) or not (0)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"args" && argc >= 3) {
    std::FILE* file = _wfopen(argv[2], L"wb");
    if (file == nullptr) return 3;
    for (int i = 3; i < argc; ++i) std::fprintf(file, "%s\n", utf8(argv[i]).c_str());
    std::fclose(file);
    return 0;
  }
  if (mode == L"exit" && argc >= 3) return static_cast<int>(std::wcstoul(argv[2], nullptr, 0));
  if (mode == L"ready") {
    if (argc >= 3) Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    std::FILE* file = _wfopen(L"ready", L"wb");
    if (file == nullptr) return 3;
    std::fputs("ready", file);
    std::fclose(file);
    Sleep(30'000);
    return 0;
  }
  if (mode == L"streams" && argc >= 3) {
    std::FILE* file = _wfopen(argv[2], L"wb");
    if (file == nullptr) return 3;
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      const HANDLE handle = GetStdHandle(which);
      const bool null_device = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                               GetFileType(handle) == FILE_TYPE_CHAR;
      std::fputc(null_device ? '1' : '0', file);
    }
    std::fclose(file);
    return 0;
  }
  if (mode == L"hang") {
    Sleep(60'000);
    return 0;
  }
  return 2;
}
