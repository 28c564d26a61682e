/*
 * Turns named text settings into a RegistrySettings, taking the default where a value is unset or
 * empty. Each value is checked as it is read, and the first bad one throws, so a caller never gets
 * a partly filled set.
 */
#include "backend/registry/registry_settings.h"

#include <charconv>
#include <stdexcept>

namespace calvora::registry {

namespace {

// A base URL for outside calls: http or https only, never a file or another scheme.
std::string base_url(const SettingLookup& settings, const char* name, const char* fallback) {
  // Trailing slashes are dropped because the request paths begin with one. A "?" or "#" is
  // refused, since a path appended after it would land in the query or fragment.
  auto value = settings(name);
  if (!value || value->empty()) return fallback;
  std::string url = *value;
  while (!url.empty() && url.back() == '/') url.pop_back();
  const bool web = url.starts_with("http://") || url.starts_with("https://");
  if (!web || url.find_first_of(" \t\r\n?#") != std::string::npos || url.size() <= 8) {
    throw std::invalid_argument(std::string(name) + " must be an http:// or https:// base URL");
  }
  return url;
}

std::size_t whole_number(const SettingLookup& settings, const char* name, std::size_t fallback, std::size_t most) {
  auto value = settings(name);
  if (!value || value->empty()) return fallback;
  std::size_t parsed = 0;
  const auto* end = value->data() + value->size();
  // from_chars skips no spaces and takes no sign for an unsigned type, and stop must reach the
  // end: "30" passes, while "30s", " 30" and "-5" throw, as does a number too large for size_t.
  const auto [stop, error] = std::from_chars(value->data(), end, parsed);
  if (error != std::errc() || stop != end || parsed > most) {
    throw std::invalid_argument(std::string(name) + " must be a whole number up to " + std::to_string(most));
  }
  return parsed;
}

}  // namespace

RegistrySettings registry_settings_from(const SettingLookup& settings) {
  RegistrySettings chosen;
  chosen.france_url = base_url(settings, kFranceUrlSetting, kFranceDefaultUrl);
  chosen.poland_url = base_url(settings, kPolandUrlSetting, kPolandDefaultUrl);
  chosen.vies_url = base_url(settings, kViesUrlSetting, kViesDefaultUrl);
  chosen.gleif_url = base_url(settings, kGleifUrlSetting, kGleifDefaultUrl);
  chosen.lookups_per_window = whole_number(settings, kLookupLimitSetting, kDefaultLookupsPerWindow, 100000);
  const auto seconds = whole_number(settings, kTimeoutSetting, kDefaultTotalTimeout.count(), kMaxTotalTimeout.count());
  // Zero passes whole_number, but curl takes a timeout of 0 as no timeout at all.
  if (seconds == 0) throw std::invalid_argument(std::string(kTimeoutSetting) + " must be at least 1");
  chosen.total_timeout = std::chrono::seconds(seconds);
  return chosen;
}

}  // namespace calvora::registry
