// Writes to cv_reseller_sales, each published as a live row change once its
// transaction commits.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/row_access.h"

namespace calvora::sales {

struct NewSale {
  std::string id;
  std::string reseller_id;
  std::string request_digest;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::string plan;
  std::string kind;
  nlohmann::json pricing;  // pricing_json
  std::int64_t public_cents = 0;
  std::int64_t public_excl_vat_cents = 0;
  std::int64_t net_cents = 0;
  std::int64_t total_cents = 0;
  std::string accepted_at;
  nlohmann::json company_snapshot;
  nlohmann::json license_payload;  // {expiresAt, plan}: the licence this sale delivers
  nlohmann::json licence_basis;    // the licence it was quoted on: {plan, expires_at, reseller_id} or {}
  std::string transfer_date;
  std::optional<std::string> transfer_reference;
  nlohmann::json declaration;
  std::string terms_version;
  std::string language;
  std::string proof_id;
};

// Who sees these changes live: a sale's UPDATEs reach its reseller; nothing else is sent.
void add_sale_row_rules(realtime::RowPolicy& policy);

void insert_sale(db::Connection& c, realtime::ChangeBus& changes, const NewSale& sale);

// Publishes the sale's current row as an UPDATE after the commit.
void publish_sale_update(db::Connection& c, realtime::ChangeBus& changes, const std::string& id);

// Records why the last step failed (the sale stays "processing").
void record_step_error(db::Connection& c, realtime::ChangeBus& changes, const std::string& id, const std::string& message);

}  // namespace calvora::sales
