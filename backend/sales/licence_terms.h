// What a sale does to the customer's licence: the rules of new licences,
// renewals and upgrades, the price they are charged on and the expiry that
// results. Pure: the caller reads the current licence and the catalogue.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvora::sales {

inline constexpr const char* kKindNew = "new";
inline constexpr const char* kKindRenewal = "renewal";
inline constexpr const char* kKindUpgrade = "upgrade";

bool valid_sale_kind(std::string_view kind);

struct CurrentLicence {
  std::string plan;
  std::string expires_at;                  // db::time_text format
  std::optional<std::string> reseller_id;  // the member it is assigned to
};

struct LicenceChange {
  std::int64_t public_cents = 0;  // the price the sale is charged on (the difference for an upgrade)
  std::string expires_at;         // the licence's expiry after the sale
  std::optional<CurrentLicence> previous;
};

// Throws http::ApiError with the page's message when the sale is not allowed.
LicenceChange decide_licence(std::string_view kind, const std::string& plan, const nlohmann::ordered_json& catalog,
                             const std::optional<CurrentLicence>& current, const std::string& reseller_id,
                             std::chrono::system_clock::time_point now);

// `months` calendar months later, the day clamped to the end of a shorter month.
std::chrono::system_clock::time_point add_months(std::chrono::system_clock::time_point from, int months);
// Reads db::time_text; nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> parse_time(std::string_view text);
// The first instant of the calendar quarter (UTC) that holds `now`.
std::chrono::system_clock::time_point quarter_start(std::chrono::system_clock::time_point now);

}  // namespace calvora::sales
