#include "backend/reseller/password_reset_settings.h"

#include "backend/reseller/partner_settings.h"

namespace calvora::reseller {

PasswordResetSettings password_reset_settings_from(const registry::SettingLookup& lookup) {
  PasswordResetSettings settings;
  const PasswordResetSettings defaults;
  // 0 would switch the limiter off: a limit of at least one keeps it on.
  settings.per_address = static_cast<std::size_t>(bounded_setting(
      lookup, "CALVORA_PASSWORD_RESET_ADDRESS_LIMIT", defaults.per_address, 1, kMaxResetLimit));
  settings.per_client = static_cast<std::size_t>(bounded_setting(
      lookup, "CALVORA_PASSWORD_RESET_CLIENT_LIMIT", defaults.per_client, 1, kMaxResetLimit));
  return settings;
}

}  // namespace calvora::reseller
