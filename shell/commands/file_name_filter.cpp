/*
 * Copies kept characters one at a time, so dropped ones do not count towards the limit: "a
 * b/c.txt" gives "abc.txt".
 */
#include "shell/commands/file_name_filter.h"

namespace calvora::commands {

namespace {

bool is_kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

}  // namespace

std::string filter_file_name(std::string_view name) {
  std::string kept;
  for (char c : name) {
    if (kept.size() == kMaxFileNameLength) break;
    if (is_kept(c)) kept += c;
  }
  return kept;
}

}  // namespace calvora::commands
