// The Calvora product's own accounts: one row per auth user holding a demo or a
// licence. The licence's reseller is the member it is assigned to.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::product {

inline constexpr std::string_view kProductSchema = R"sql(
CREATE TABLE cv_product_accounts (
  user_id TEXT PRIMARY KEY REFERENCES auth_users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('demo', 'licence')),
  plan TEXT,
  expires_at TEXT NOT NULL,
  daily_files INTEGER NOT NULL DEFAULT 0,
  reseller_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX cv_product_accounts_reseller ON cv_product_accounts(reseller_id);
)sql";

inline constexpr std::array<db::Migration, 1> kProductMigrations{{
    {4, "product accounts: demos and licences", kProductSchema},
}};

}  // namespace calvora::product
