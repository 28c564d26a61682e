/*
 * Turns text settings from a lookup into the typed values the review desk runs with, refusing
 * malformed numbers by exception instead of quietly using the default.
 */
#include "backend/reseller/partner_settings.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace calvora::reseller {

std::int64_t bounded_setting(const registry::SettingLookup& lookup, const char* name, std::int64_t fallback,
                             std::int64_t min, std::int64_t max) {
  const auto text = lookup(name);
  // Set but empty counts as absent.
  if (!text || text->empty()) return fallback;
  std::int64_t value = 0;
  const auto* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // from_chars accepts no leading space or plus sign, and stop must reach the end: "3000" gives
  // 3000, while "3s" stops at the s and throws.
  if (error != std::errc{} || stop != end || value < min || value > max) {
    throw std::invalid_argument(std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
                                std::to_string(max));
  }
  return value;
}

PartnerSettings partner_settings_from(const registry::SettingLookup& lookup) {
  PartnerSettings settings;
  const auto smtp = lookup("CALVORA_SMTP_URL");
  settings.smtp_configured = smtp && !smtp->empty();
  settings.approval_mail_wait = std::chrono::milliseconds(
      bounded_setting(lookup, "CALVORA_APPROVAL_MAIL_WAIT_MS", kDefaultApprovalMailWait.count(), 0,
                      kMaxApprovalMailWait.count()));
  return settings;
}

}  // namespace calvora::reseller
