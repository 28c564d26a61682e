#include "shell/platform/windows/command_line.h"

namespace calvora::platform::windows {

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Each backslash before a quote is doubled, and the quote escaped.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Backslashes before the closing quote are doubled too.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  std::wstring line = quote_argument(program);
  for (const auto& argument : arguments) {
    line.push_back(L' ');
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace calvora::platform::windows
