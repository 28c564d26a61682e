/*
 * Decides whether a sale may change a licence, and works out the price charged and the new expiry
 * in UTC calendar time. `decide_licence` prices the wanted plan, settles who holds the current
 * licence, then treats renewal and upgrade apart, throwing an ApiError for a refusal. `now` is
 * passed in, so one sale is judged at one instant throughout.
 */
#include "backend/sales/licence_terms.h"

#include <cstdio>

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/sales/sales_messages.h"
#include "backend/sales/sales_settings.h"

namespace calvora::sales {

namespace {

using namespace std::chrono;
using http::ApiError;
using http::ErrorKind;

// A plan without a whole, non-negative price reads as no plan; a price of 0 is accepted.
std::optional<std::int64_t> plan_price(const nlohmann::ordered_json& catalog, const std::string& plan) {
  const auto found = catalog.find(plan);
  if (found == catalog.end() || !found->is_object()) return std::nullopt;
  const auto price = found->find("price");
  if (price == found->end() || !price->is_number_integer() || price->get<std::int64_t>() < 0) return std::nullopt;
  return price->get<std::int64_t>();
}

}  // namespace

bool valid_sale_kind(std::string_view kind) { return kind == kKindNew || kind == kKindRenewal || kind == kKindUpgrade; }

LicenceChange decide_licence(std::string_view kind, const std::string& plan, const nlohmann::ordered_json& catalog,
                             const std::optional<CurrentLicence>& current, const std::string& reseller_id,
                             system_clock::time_point now) {
  const auto price = plan_price(catalog, plan);
  if (!valid_sale_kind(kind) || !price) throw ApiError(ErrorKind::bad_request, kInvalidLicence);
  LicenceChange change;
  change.previous = current;
  if (!current) {
    if (kind != kKindNew) throw ApiError(ErrorKind::conflict, kOnlyOwnLicences);
    change.public_cents = *price;
    change.expires_at = db::time_text(add_months(now, kLicenceMonths));
    return change;
  }
  // A licence assigned to nobody is refused here too: an empty optional differs from every string.
  if (current->reseller_id != reseller_id) {
    throw ApiError(ErrorKind::conflict, kind == kKindNew ? kNotAssigned : kOnlyOwnLicences);
  }
  if (kind == kKindNew) throw ApiError(ErrorKind::conflict, kExistingLicence);
  const auto current_price = plan_price(catalog, current->plan);
  const auto current_expiry = parse_time(current->expires_at);
  // The plan held must still have a price in the catalogue, even for a renewal, and its expiry
  // must parse.
  if (!current_price || !current_expiry) throw ApiError(ErrorKind::conflict, kUnreadableLicence);
  // An expiry equal to `now` counts as expired.
  const bool running = *current_expiry > now;
  if (kind == kKindRenewal) {
    if (plan != current->plan) throw ApiError(ErrorKind::conflict, kRenewSamePlan);
    change.public_cents = *price;
    // Time still left is kept: with an expiry on 10 March and a sale on 1 February, the new term
    // counts from 10 March. Once expired, it counts from the sale.
    change.expires_at = db::time_text(add_months(running ? *current_expiry : now, kLicenceMonths));
    return change;
  }
  if (*price <= *current_price) throw ApiError(ErrorKind::conflict, kChooseHigherPlan);
  if (!running) throw ApiError(ErrorKind::conflict, kExpiredUpgrade);
  // Going from a plan at 20000 to one at 30000 charges 10000 cents and leaves the expiry alone.
  // The strict price check above keeps the difference positive.
  change.public_cents = *price - *current_price;
  change.expires_at = current->expires_at;
  return change;
}

system_clock::time_point add_months(system_clock::time_point from, int months) {
  const auto day = floor<days>(from);
  const year_month_day date{day};
  auto moved = year_month_day{date.year() / date.month() / date.day()} + std::chrono::months{months};
  // 31 January plus one month is 31 February, which is not ok() and becomes the last day of
  // February; the time of day is added back below.
  if (!moved.ok()) moved = moved.year() / moved.month() / last;
  return sys_days{moved} + (from - day);
}

std::optional<system_clock::time_point> parse_time(std::string_view text) {
  // 2026-12-15T17:39:43.766Z
  constexpr std::size_t kLength = 24;
  if (text.size() != kLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
    return std::nullopt;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &s, &ms) != 7) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0 || ms < 0) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

system_clock::time_point quarter_start(system_clock::time_point now) {
  const year_month_day date{floor<days>(now)};
  // Integer division picks the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7, so July.
  const unsigned first_month = (static_cast<unsigned>(date.month()) - 1) / 3 * 3 + 1;
  return sys_days{date.year() / month{first_month} / 1};
}

}  // namespace calvora::sales
