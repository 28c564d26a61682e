// What the reseller service lets an operator decide without a rebuild: the
// team's address, whether registrations are open, the plan catalogue and the
// declaration. Every setting has a default that runs a working service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace calvora::reseller {

// Default commercial terms of a new reseller.
constexpr std::int64_t kDefaultDiscountBps = 3200;
constexpr std::int64_t kDefaultCommissionBps = 0;
constexpr std::int64_t kDefaultCreditLimitCents = 300000;

struct ResellerSettings {
  std::string team_email = "team@calvora.local";  // CALVORA_TEAM_EMAIL
  bool registrations_paused = false;              // CALVORA_REGISTRATIONS_PAUSED
  nlohmann::ordered_json catalog;  // CALVORA_CATALOG_JSON: plan code → {name, price, features}, in display order
  nlohmann::json declaration;  // CALVORA_DECLARATION_JSON: {en, fr, sources, version}
};

using SettingLookup = std::function<std::optional<std::string>(const char* name)>;

// Throws std::invalid_argument naming the setting when a value does not parse.
ResellerSettings reseller_settings_from(const SettingLookup& lookup);
ResellerSettings default_reseller_settings();

}  // namespace calvora::reseller
