/*
 * Accepts or refuses a link by its raw text, against a prefix made from the backend address and a
 * fixed folder. Nothing is percent-decoded or normalised, so encoded separators are searched for
 * as text. The byte searches run first; decoding to code points comes last, on input already
 * limited in size.
 */
#include "page_policy/download_link.h"

#include <algorithm>
#include <array>

#include "page_policy/unicode_text.h"

namespace calvora::page_policy {

namespace {

constexpr std::string_view kSignedUpdateFolder = "/storage/v1/object/sign/calvora/update%20new%20calvora/";
// Compared with a lower-cased copy of the link, so entries must be lower case: "%2E" in a link
// becomes "%2e" and matches.
constexpr std::array<std::string_view, 3> kEncodedSeparators{"%2e", "%2f", "%5c"};
constexpr char32_t kDoubleQuote = U'"';

// Changes only A to Z, whatever the locale; bytes of multi-byte characters pass through untouched.
std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return lower;
}

bool has_forbidden_code_point(std::string_view url) {
  const auto code_points = decode_utf8(url);
  if (!code_points) return true;
  return std::any_of(code_points->begin(), code_points->end(), [](char32_t c) {
    return is_white_space(c) || is_control(c) || c == kDoubleQuote;
  });
}

}  // namespace

std::string allowed_link_prefix(std::string_view backend_url) {
  return std::string(backend_url) + std::string(kSignedUpdateFolder);
}

bool check_link(std::string_view url, std::string_view prefix) {
  if (url.size() < prefix.size() || url.size() > kMaxLinkSize) return false;
  if (!url.starts_with(prefix)) return false;
  if (url.find("..") != std::string_view::npos) return false;
  if (url.find('\\') != std::string_view::npos) return false;
  const auto lower = lower_ascii(url);
  for (const auto encoded : kEncodedSeparators) {
    if (lower.find(encoded) != std::string::npos) return false;
  }
  return !has_forbidden_code_point(url);
}

}  // namespace calvora::page_policy
