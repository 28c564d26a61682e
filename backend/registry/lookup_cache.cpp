/*
 * Answers a company lookup from a database table until its entry expires. An entry holds either a
 * result's JSON text or a final refusal's message, and find turns that row back into the matching
 * side of Outcome. Both methods take the clock's time as an argument and compare it in Unix
 * milliseconds. keep writes and then trims the table to the capacity.
 */
#include "backend/registry/lookup_cache.h"

#include <algorithm>

#include "backend/db/timestamps.h"
#include "backend/registry/registry_queries.h"

namespace calvora::registry {

// At least one entry must fit: with 0, keep would delete the row it had just written.
LookupCache::LookupCache(db::Database& database, std::chrono::seconds lifetime, std::size_t capacity)
    : database_(database), lifetime_(lifetime), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<LookupCache::Outcome> LookupCache::find(const std::string& key, Clock::time_point now) {
  const auto now_ms = db::unix_ms(now);
  const auto row = database_.query_one(queries::kFindLookup, {key});
  if (!row) return std::nullopt;
  if (row->integer("expires_ms") <= now_ms) {
    // The delete repeats the expiry test, so an entry renewed by another process since the read
    // above survives.
    database_.execute(queries::kForgetLookup, {key, now_ms});
    return std::nullopt;
  }
  if (const auto refusal = row->optional_text("refusal")) return LookupRefusal{*refusal};
  auto result = nlohmann::json::parse(row->text("result"), nullptr, false);
  if (result.is_discarded()) return std::nullopt;  // asked again, and the entry replaced
  return result;
}

void LookupCache::keep(const std::string& key, const Outcome& outcome, Clock::time_point now) {
  const auto* refusal = std::get_if<LookupRefusal>(&outcome);
  if (refusal && refusal->temporary) return;
  const auto now_ms = db::unix_ms(now);
  const auto expires_ms = db::unix_ms(now + lifetime_);
  const db::Value result = refusal ? db::Value{} : db::Value{std::get<nlohmann::json>(outcome).dump()};
  const db::Value refused = refusal ? db::Value{refusal->message} : db::Value{};
  // Storing, counting and trimming commit together. With a capacity of 5000 and 5003 unexpired
  // rows, the three closest to expiry go.
  database_.transaction([&](db::Connection& c) {
    c.execute(queries::kKeepLookup, {key, result, refused, expires_ms});
    auto count = c.query_one(queries::kCountLookups)->integer("n");
    if (count <= static_cast<std::int64_t>(capacity_)) return;
    // Expired entries go first; when all are fresh, those closest to expiry.
    c.execute(queries::kForgetExpiredLookups, {now_ms});
    count = c.query_one(queries::kCountLookups)->integer("n");
    if (count > static_cast<std::int64_t>(capacity_)) {
      c.execute(queries::kForgetOldestLookups, {count - static_cast<std::int64_t>(capacity_)});
    }
  });
}

}  // namespace calvora::registry
