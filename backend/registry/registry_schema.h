// The day's memory of company lookups, shared by every server process on the
// database: results and final refusals by cleaned number, until they expire.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::registry {

// result: the lookup's JSON; refusal: the message of a final refusal (one of the two is set).
inline constexpr std::string_view kLookupCacheSchema = R"sql(
CREATE TABLE registry_lookups (
  number_key TEXT PRIMARY KEY,
  result TEXT,
  refusal TEXT,
  expires_ms INTEGER NOT NULL
);
CREATE INDEX registry_lookups_expiry ON registry_lookups(expires_ms);
)sql";

// Registered at start-up with every other module's (app/service_declarations.cpp).
inline constexpr std::array<db::Migration, 1> kRegistryMigrations{{
    {13, "company lookups of the day", kLookupCacheSchema},
}};

}  // namespace calvora::registry
