// The shell's link check and file name filter: no crash; an accepted link keeps every rule the
// check promises; a filtered name holds only the allowed characters, within the length.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "page_policy/download_link.h"
#include "page_policy/unicode_text.h"
#include "shell/commands/file_name_filter.h"

using namespace calvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto prefix = page_policy::allowed_link_prefix("http://127.0.0.1:54321");
  const std::string link = prefix + std::string(text);
  for (const std::string_view candidate : {std::string_view(link), text}) {
    if (!page_policy::check_link(candidate, prefix)) continue;
    if (candidate.size() > page_policy::kMaxLinkSize || candidate.substr(0, prefix.size()) != prefix ||
        candidate.find("..") != std::string_view::npos || candidate.find('\\') != std::string_view::npos ||
        candidate.find('"') != std::string_view::npos || !page_policy::decode_utf8(candidate)) {
      std::abort();
    }
  }
  const auto name = commands::filter_file_name(text);
  if (name.size() > commands::kMaxFileNameLength) std::abort();
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
    if (!allowed) std::abort();
  }
  return 0;
}
