// Building a Win32 command line from an argument list, so that the started
// program's C runtime (CommandLineToArgvW rules) reads back exactly those
// arguments: no command interpreter ever sees the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calvora::platform::windows {

// One argument, quoted when it is empty or holds a space, a tab or a quote;
// backslashes are doubled only where they precede a quote.
std::wstring quote_argument(std::wstring_view argument);

// The program followed by every argument, separated by single spaces.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace calvora::platform::windows
