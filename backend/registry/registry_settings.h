// Where the registries live and how hard the lookup may lean on them, read
// from the environment with the public services as defaults.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "backend/registry/company_registry.h"

namespace calvora::registry {

inline constexpr const char* kFranceUrlSetting = "CALVORA_REGISTRY_FR_URL";
inline constexpr const char* kPolandUrlSetting = "CALVORA_REGISTRY_PL_URL";
inline constexpr const char* kViesUrlSetting = "CALVORA_REGISTRY_VIES_URL";
inline constexpr const char* kGleifUrlSetting = "CALVORA_REGISTRY_GLEIF_URL";
inline constexpr const char* kLookupLimitSetting = "CALVORA_REGISTRY_LOOKUP_LIMIT";
inline constexpr const char* kTimeoutSetting = "CALVORA_REGISTRY_TIMEOUT_SECONDS";

inline constexpr const char* kFranceDefaultUrl = "https://recherche-entreprises.api.gouv.fr";
inline constexpr const char* kPolandDefaultUrl = "https://wl-api.mf.gov.pl";
inline constexpr const char* kViesDefaultUrl = "https://ec.europa.eu/taxation_customs/vies/rest-api";
inline constexpr const char* kGleifDefaultUrl = "https://api.gleif.org/api/v1";

// Searches per client address per window: enough for a person retyping a
// number, far too few to walk a registry.
constexpr std::size_t kDefaultLookupsPerWindow = 30;
constexpr std::chrono::seconds kLookupWindow{600};
constexpr std::chrono::seconds kConnectTimeout{4};
constexpr std::chrono::seconds kDefaultTotalTimeout{10};
constexpr std::chrono::seconds kMaxTotalTimeout{60};
constexpr std::chrono::hours kCacheLifetime{24};
constexpr std::size_t kMaxCachedLookups = 5000;
// Registry answers are a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

struct RegistrySettings {
  std::string france_url = kFranceDefaultUrl;
  std::string poland_url = kPolandDefaultUrl;
  std::string vies_url = kViesDefaultUrl;
  std::string gleif_url = kGleifDefaultUrl;
  std::size_t lookups_per_window = kDefaultLookupsPerWindow;  // 0: no limit
  std::chrono::seconds total_timeout = kDefaultTotalTimeout;
};

// Throws std::invalid_argument naming the setting for a bad value.
RegistrySettings registry_settings_from(const SettingLookup& settings);

}  // namespace calvora::registry
