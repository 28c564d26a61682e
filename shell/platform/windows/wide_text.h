// UTF-8 (the shell's text) to and from UTF-16 (Win32's), and the system's
// error texts in UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace calvora::platform::windows {

// Throws std::range_error on bytes that are not UTF-8.
std::wstring to_wide(std::string_view utf8);
// Throws std::range_error on an unpaired surrogate.
std::string to_utf8(std::wstring_view wide);

// FormatMessage's text for a Win32 error code, without the final line break;
// "error 0x..." when the system has no text for it.
std::string system_error_text(DWORD code);
std::string last_error_text();

}  // namespace calvora::platform::windows
