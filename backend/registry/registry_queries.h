// The named queries of the lookup cache.
#pragma once

#include "backend/db/database.h"

namespace calvora::registry::queries {

// Returns expired rows too; LookupCache::find compares expires_ms itself.
inline constexpr db::Query kFindLookup{
    "find_lookup", "SELECT result, refusal, expires_ms FROM registry_lookups WHERE number_key = ?1"};
// Overwrites result and refusal together, so a number once refused and now found keeps no old
// refusal, which find would return first.
inline constexpr db::Query kKeepLookup{
    "keep_lookup",
    "INSERT INTO registry_lookups (number_key, result, refusal, expires_ms) VALUES (?1, ?2, ?3, ?4)"
    " ON CONFLICT (number_key) DO UPDATE SET result = excluded.result, refusal = excluded.refusal,"
    " expires_ms = excluded.expires_ms"};
// The time bound spares a row renewed after the caller read it.
inline constexpr db::Query kForgetLookup{
    "forget_lookup", "DELETE FROM registry_lookups WHERE number_key = ?1 AND expires_ms <= ?2"};
// Counts expired rows as well, hence the second count after they are purged.
inline constexpr db::Query kCountLookups{"count_lookups", "SELECT COUNT(*) AS n FROM registry_lookups"};
inline constexpr db::Query kForgetExpiredLookups{
    "forget_expired_lookups", "DELETE FROM registry_lookups WHERE expires_ms <= ?1"};
// The ?1 entries closest to expiry.
inline constexpr db::Query kForgetOldestLookups{
    "forget_oldest_lookups",
    "DELETE FROM registry_lookups WHERE number_key IN"
    " (SELECT number_key FROM registry_lookups ORDER BY expires_ms, number_key LIMIT ?1)"};

}  // namespace calvora::registry::queries
