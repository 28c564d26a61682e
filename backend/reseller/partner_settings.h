// Settings of the review desk, read from the environment with defaults:
//   CALVORA_APPROVAL_MAIL_WAIT_MS  how long an approval waits for its e-mail
//                                  to leave over SMTP before answering "pending"
//   CALVORA_SMTP_URL               whether e-mail leaves at all (set: SMTP delivery runs)
#pragma once

#include <chrono>
#include <cstdint>

#include "backend/registry/company_registry.h"

namespace calvora::reseller {

constexpr std::chrono::milliseconds kDefaultApprovalMailWait{3000};
constexpr std::chrono::milliseconds kMaxApprovalMailWait{30000};
constexpr std::chrono::milliseconds kApprovalMailPollInterval{50};

struct PartnerSettings {
  bool smtp_configured = false;
  std::chrono::milliseconds approval_mail_wait = kDefaultApprovalMailWait;
};

// Throws std::invalid_argument naming the setting when a value does not parse.
PartnerSettings partner_settings_from(const registry::SettingLookup& lookup);

// A whole number from min to max, or the default when the setting is absent;
// throws std::invalid_argument naming the setting otherwise.
std::int64_t bounded_setting(const registry::SettingLookup& lookup, const char* name, std::int64_t fallback,
                             std::int64_t min, std::int64_t max);

}  // namespace calvora::reseller
