/*
 * Reduces a typed address to one trimmed, lower-case form, or refuses it with nullopt. Trimming
 * comes first, so outer blanks don't count towards the length; the split at '@', the characters
 * and the dots are checked next.
 */
#include "backend/auth/email_address.h"

#include "backend/http/message.h"

namespace calvora::auth {

namespace {
constexpr std::size_t kMaxLocalPartLength = 64;

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, compare above 0x20 and
// pass.
bool allowed_character(unsigned char c) {
  return c > 0x20 && c != 0x7F && c != '<' && c != '>' && c != '(' && c != ')' && c != ',' && c != ';' &&
         c != ':' && c != '\\' && c != '"' && c != '[' && c != ']';
}
}  // namespace

std::optional<std::string> normalize_email(std::string_view address) {
  while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) address.remove_prefix(1);
  while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.remove_suffix(1);
  if (address.empty() || address.size() > kMaxEmailLength) return std::nullopt;
  const auto at = address.find('@');
  // Refusing at == 0 also keeps local non-empty, which local.front() and local.back() below rely
  // on.
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto local = address.substr(0, at);
  const auto domain = address.substr(at + 1);
  if (local.size() > kMaxLocalPartLength || domain.empty()) return std::nullopt;
  for (unsigned char c : address) {
    if (c != '@' && !allowed_character(c)) return std::nullopt;
  }
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return std::nullopt;
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size() || domain.front() == '-' ||
      domain.front() == '.' ||
      domain.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  return http::to_lower_ascii(address);
}

}  // namespace calvora::auth
