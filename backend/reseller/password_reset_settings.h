// Limits of the password-reset function, read from the environment:
//   CALVORA_PASSWORD_RESET_ADDRESS_LIMIT  reset e-mails per address and window (default 3)
//   CALVORA_PASSWORD_RESET_CLIENT_LIMIT   requests, and separately new-password attempts,
//                                         per client address and window (default 30)
#pragma once

#include <chrono>
#include <cstddef>

#include "backend/registry/company_registry.h"

namespace calvora::reseller {

constexpr std::chrono::minutes kResetLinkLifetime{60};
constexpr std::chrono::seconds kResetLimitWindow{3600};
constexpr std::size_t kDefaultResetsPerAddress = 3;
constexpr std::size_t kDefaultResetsPerClient = 30;
constexpr std::size_t kMaxResetLimit = 100000;

struct PasswordResetSettings {
  std::size_t per_address = kDefaultResetsPerAddress;
  std::size_t per_client = kDefaultResetsPerClient;
};

// Throws std::invalid_argument naming the setting when a value does not parse.
PasswordResetSettings password_reset_settings_from(const registry::SettingLookup& lookup);

}  // namespace calvora::reseller
