#include "backend/sales/sale_record.h"

namespace calvora::sales {

namespace {

constexpr db::Query kFindSale{"sales_find_sale",
                              "SELECT id, reseller_id, first_name, last_name, email, plan, kind, status,"
                              " payment_status, step, invoice_no, pricing, accepted_at, activated_at,"
                              " company_snapshot, license_payload, credential_until, transfer_date,"
                              " transfer_reference, declaration, proof_id, last_error, created_at"
                              " FROM cv_reseller_sales WHERE id = ?1"};

// Stored JSON columns are written by this service only; a damaged one reads as empty.
nlohmann::json stored_object(const db::Row& row, std::string_view column) {
  auto value = nlohmann::json::parse(row.text(column), nullptr, false);
  return value.is_object() ? value : nlohmann::json::object();
}

void optional_text(nlohmann::json& record, const db::Row& row, const char* column) {
  if (auto value = row.optional_text(column)) record[column] = *value;
}

}  // namespace

nlohmann::json sale_json(const db::Row& row) {
  nlohmann::json record{
      {"id", row.text("id")},
      {"reseller_id", row.text("reseller_id")},
      {"first_name", row.text("first_name")},
      {"last_name", row.text("last_name")},
      {"email", row.text("email")},
      {"plan", row.text("plan")},
      {"kind", row.text("kind")},
      {"status", row.text("status")},
      {"payment_status", row.text("payment_status")},
      {"invoice_no", row.text("invoice_no")},
      {"pricing", stored_object(row, "pricing")},
      {"accepted_at", row.text("accepted_at")},
      {"company_snapshot", stored_object(row, "company_snapshot")},
      {"license_payload", stored_object(row, "license_payload")},
      {"declaration", stored_object(row, "declaration")},
      {"proof_id", row.text("proof_id")},
      {"created_at", row.text("created_at")},
  };
  nlohmann::json transfer{{"date", row.text("transfer_date")}};
  if (auto reference = row.optional_text("transfer_reference")) transfer["reference"] = *reference;
  record["transfer"] = std::move(transfer);
  optional_text(record, row, "activated_at");
  optional_text(record, row, "credential_until");
  optional_text(record, row, "last_error");
  return record;
}

std::optional<db::Row> find_sale(db::Connection& c, const std::string& id) { return c.query_one(kFindSale, {id}); }

}  // namespace calvora::sales
