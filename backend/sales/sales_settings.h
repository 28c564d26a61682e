// What an operator may tune in the licence sale without a rebuild: the
// volume terms, VAT, the receipt upload allowance, the memory kept for pages
// of sales and, for tests only, a step that fails or crashes. Every setting
// has a working default.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "backend/reseller/reseller_settings.h"

namespace calvora::sales {

inline constexpr std::size_t kMaxProofBytes = 10 * 1024 * 1024;  // 10 MB, as the page says
inline constexpr std::int64_t kSalesPageSize = 50;
inline constexpr std::int64_t kMaxSalesPage = 1'000'000;
inline constexpr std::chrono::minutes kCredentialWindow{15};  // a generated password is shown this long
inline constexpr std::int64_t kLicenceMonths = 12;
inline constexpr std::int64_t kVatBps = 2000;  // French VAT, 20 %
inline constexpr std::size_t kMaxNameLength = 80;
inline constexpr std::size_t kMaxTransferReferenceLength = 140;

// The steps of an activation, in order; each is recorded in the sale's `step`.
enum class Step { account, invoice_number, invoice_pdf, finish };
const char* step_name(Step step);

enum class FaultMode { fail, crash };
struct InjectedFault {
  Step step;
  FaultMode mode;
};

inline constexpr std::chrono::seconds kQuoteWindow{600};

struct SalesSettings {
  std::int64_t volume_threshold = 5;   // CALVORA_VOLUME_THRESHOLD: the sale from which the volume rate applies
  std::int64_t volume_bonus_bps = 300; // CALVORA_VOLUME_BONUS_BPS: 68 % → 65 % of the price excluding VAT
  std::int64_t daily_proof_limit = 50; // CALVORA_PROOF_DAILY_LIMIT: receipts per reseller per UTC day
  // CALVORA_QUOTE_LIMIT: quotes per reseller per kQuoteWindow. A quote tells
  // whether an address holds a licence sold by someone else, so it is limited
  // like the company lookups: plenty for a person typing sale after sale
  // (one every five seconds), far too few to walk a list of addresses. 0: no limit.
  std::int64_t quotes_per_window = 120;
  // CALVORA_SALES_PAGE_CACHE_MB: pages of sales kept as written, about 300 pages of 50; 0 keeps none.
  std::int64_t page_cache_bytes = 32 * 1024 * 1024;
  // Only with CALVORA_TEST_HOOKS=1: CALVORA_TEST_FAIL_STEP=<step> fails that step
  // once; CALVORA_TEST_CRASH_STEP=<step> ends the process there.
  std::optional<InjectedFault> fault;
};

// Throws std::invalid_argument naming the setting when a value does not parse.
SalesSettings sales_settings_from(const reseller::SettingLookup& lookup, bool test_hooks);

}  // namespace calvora::sales
