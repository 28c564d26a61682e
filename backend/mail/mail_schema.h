// The outbox: one row per message, beside its .eml file.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::mail {

// A row starts as pending and ends as sent or failed. last_error and sent_at may be null, as a new
// row has neither. The index matches the delivery query, which filters on status and reads in
// created_at order.
inline constexpr std::string_view kMailSchema = R"sql(
CREATE TABLE mail_outbox (
  id TEXT PRIMARY KEY,
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  eml_file TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'sent', 'failed')),
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at TEXT NOT NULL,
  sent_at TEXT
);
CREATE INDEX mail_outbox_pending ON mail_outbox(status, created_at);
)sql";

inline constexpr std::array<db::Migration, 1> kMailMigrations{{
    {2, "mail outbox", kMailSchema},
}};

}  // namespace calvora::mail
