/*
 * Converts strictly between UTF-8 and UTF-16, throwing on malformed input instead of substituting
 * characters, and builds error texts on top of that without letting a conversion failure escape.
 */
#include "shell/platform/windows/wide_text.h"

#include <cstdio>
#include <stdexcept>

namespace calvora::platform::windows {

std::wstring to_wide(std::string_view utf8) {
  // The API reports 0 for an empty input as it does for an error, so empty text returns early.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures, the second fills: the two bytes of "é" give a length of 1.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) throw std::range_error("the text is not UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) throw std::range_error("the text has no Unicode form");
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because no arguments are supplied for placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  // FormatMessageW allocated the buffer, and LocalFree is its counterpart.
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "error 0x%08lX", static_cast<unsigned long>(code));
    return fallback;
  }
  try {
    return to_utf8(text);
  } catch (const std::range_error&) {
    return "error " + std::to_string(code);
  }
}

// Call it right after the failure, before another Win32 call replaces the thread's last error.
std::string last_error_text() { return system_error_text(GetLastError()); }

}  // namespace calvora::platform::windows
