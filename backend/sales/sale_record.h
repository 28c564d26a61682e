// A sale as stored (cv_reseller_sales) and as the page and the live table read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::sales {

inline constexpr const char* kSaleProcessing = "processing";
inline constexpr const char* kSaleActive = "active";
inline constexpr const char* kPaymentProofReceived = "proof_received";
inline constexpr const char* kPaymentReceived = "received";
inline constexpr const char* kPaymentDisputed = "disputed";
inline constexpr const char* kSalesTable = "cv_reseller_sales";
inline constexpr const char* kSalesOwnerColumn = "reseller_id";  // the reseller who made the sale

// The columns every sale query selects, in the order sale_json reads them. A
// stored JSON column that is not a JSON object (a damaged row) reads as "{}",
// so the record is always well-formed JSON.
inline constexpr std::string_view kSaleColumns =
    "id, reseller_id, first_name, last_name, email, plan, kind, status, payment_status, step, invoice_no,"
    " CASE WHEN json_valid(pricing) AND substr(pricing, 1, 1) = '{' THEN pricing ELSE '{}' END AS pricing,"
    " accepted_at, activated_at,"
    " CASE WHEN json_valid(company_snapshot) AND substr(company_snapshot, 1, 1) = '{' THEN company_snapshot"
    " ELSE '{}' END AS company_snapshot,"
    " CASE WHEN json_valid(license_payload) AND substr(license_payload, 1, 1) = '{' THEN license_payload"
    " ELSE '{}' END AS license_payload,"
    " credential_until, transfer_date, transfer_reference,"
    " CASE WHEN json_valid(declaration) AND substr(declaration, 1, 1) = '{' THEN declaration"
    " ELSE '{}' END AS declaration,"
    " proof_id, last_error, created_at";

// The sale record (items of "/sales", `sale` of "/activate", rows of the live table).
nlohmann::json sale_json(const db::Row& row);

// The same record as JSON text, written without a document tree: a page of
// sales is mostly the stored JSON columns, copied as they are.
void append_sale_record(std::string& out, const db::Row& row);

std::optional<db::Row> find_sale(db::Connection& c, const std::string& id);

}  // namespace calvora::sales
