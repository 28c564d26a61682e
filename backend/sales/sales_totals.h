// Running totals of the sales, per reseller and for everyone, kept in the
// same transactions as the sales they count: the list's summary and the
// credit check read one row instead of adding up every sale.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::sales {

inline constexpr const char* kEveryoneScope = "*";

struct SalesTotals {
  std::int64_t recorded = 0;      // every sale row, processing or active
  std::int64_t active = 0;        // activated licences
  std::int64_t public_cents = 0;  // of active sales
  std::int64_t net_cents = 0;
  std::int64_t total_cents = 0;
  std::int64_t unreconciled = 0;  // active sales whose transfer is not confirmed
  std::int64_t open_cents = 0;    // total of every sale whose transfer is not confirmed
  std::int64_t public_excl_vat_cents = 0;  // of active sales: the base of the maximum margin
};

SalesTotals read_totals(db::Connection& c, const std::string& scope);
// Announces read_totals of this scope ahead (db::Connection::prefetch).
void prefetch_totals(db::Connection& c, const std::string& scope);

// A change of one sale, applied to the reseller's row and to everyone's.
void add_to_totals(db::Connection& c, const std::string& reseller_id, const SalesTotals& delta);

// The `summary` record of "/sales".
nlohmann::json summary_json(const SalesTotals& totals);

}  // namespace calvora::sales
