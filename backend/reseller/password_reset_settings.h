// Limits of password recovery (the reset function and /auth/v1/recover), read from the environment:
//   CALVORA_PASSWORD_RESET_ADDRESS_LIMIT  reset e-mails per address and window (default 3)
//   CALVORA_PASSWORD_RESET_CLIENT_LIMIT   requests, and separately new-password attempts,
//                                         per client address and window (default 30)
#pragma once

#include <chrono>
#include <cstddef>

#include "backend/auth/recovery_desk.h"
#include "backend/registry/company_registry.h"

namespace calvora::reseller {

constexpr std::size_t kMaxResetLimit = 100000;

// The limits are the recovery desk's, which /auth/v1/recover shares.
using PasswordResetSettings = auth::RecoveryLimits;

// Throws std::invalid_argument naming the setting when a value does not parse.
PasswordResetSettings password_reset_settings_from(const registry::SettingLookup& lookup);

}  // namespace calvora::reseller
