/*
 * Builds the sales settings from named text values, keeping the built-in default where a value is
 * absent or empty. Any other value must parse completely and lie in its range, or an exception
 * naming the setting stops the construction. Fault injection is read only when test hooks are on.
 */
#include "backend/sales/sales_settings.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace calvora::sales {

namespace {

// A step must be listed here for step_setting to accept its name; the error text there repeats the
// names by hand.
constexpr std::array<Step, 4> kSteps{Step::account, Step::invoice_number, Step::invoice_pdf, Step::finish};
constexpr std::int64_t kMaxSettingValue = 1'000'000;
constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr std::int64_t kMaxPageCacheMb = 4096;

std::int64_t integer_setting(const reseller::SettingLookup& lookup, const char* name, std::int64_t fallback,
                             std::int64_t low, std::int64_t high) {
  const auto text = lookup(name);
  if (!text || text->empty()) return fallback;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The end check refuses trailing text: "12x" parses as 12 but stops before the x. A leading
  // space or plus sign fails in from_chars itself, and so does a number too large for 64 bits.
  if (error != std::errc() || end != text->data() + text->size() || value < low || value > high) {
    throw std::invalid_argument(std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high));
  }
  return value;
}

std::optional<Step> step_setting(const reseller::SettingLookup& lookup, const char* name) {
  const auto text = lookup(name);
  if (!text || text->empty()) return std::nullopt;
  for (const auto step : kSteps) {
    if (*text == step_name(step)) return step;
  }
  throw std::invalid_argument(std::string(name) + " must name a step: account, invoice_number, invoice_pdf or finish");
}

}  // namespace

const char* step_name(Step step) {
  switch (step) {
    case Step::account: return "account";
    case Step::invoice_number: return "invoice_number";
    case Step::invoice_pdf: return "invoice_pdf";
    case Step::finish: return "finish";
  }
  return "unknown";
}

SalesSettings sales_settings_from(const reseller::SettingLookup& lookup, bool test_hooks) {
  SalesSettings settings;
  settings.volume_threshold = integer_setting(lookup, "CALVORA_VOLUME_THRESHOLD", settings.volume_threshold, 1,
                                              kMaxSettingValue);
  settings.volume_bonus_bps = integer_setting(lookup, "CALVORA_VOLUME_BONUS_BPS", settings.volume_bonus_bps, 0, 10000);
  settings.daily_proof_limit = integer_setting(lookup, "CALVORA_PROOF_DAILY_LIMIT", settings.daily_proof_limit, 1,
                                               kMaxSettingValue);
  settings.quotes_per_window = integer_setting(lookup, "CALVORA_QUOTE_LIMIT", settings.quotes_per_window, 0,
                                               kMaxSettingValue);
  // The setting is in megabytes and the field in bytes, so the default is divided before the call
  // and the result multiplied after it: "64" becomes 67108864. The upper bound of 4096 gives
  // 4294967296, which needs the 64-bit type. With 0, the cache keeps no page that has any content.
  settings.page_cache_bytes =
      integer_setting(lookup, "CALVORA_SALES_PAGE_CACHE_MB", settings.page_cache_bytes / kMegabyte, 0, kMaxPageCacheMb) *
      kMegabyte;
  if (test_hooks) {
    // A crash step wins over a fail step; the second setting is then not even looked up, so a
    // wrong name in it goes unreported.
    if (const auto step = step_setting(lookup, "CALVORA_TEST_CRASH_STEP")) {
      settings.fault = InjectedFault{*step, FaultMode::crash};
    } else if (const auto failing = step_setting(lookup, "CALVORA_TEST_FAIL_STEP")) {
      settings.fault = InjectedFault{*failing, FaultMode::fail};
    }
  }
  return settings;
}

}  // namespace calvora::sales
