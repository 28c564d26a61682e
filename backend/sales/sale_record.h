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

// The columns every sale query selects, in the order sale_json reads them.
inline constexpr std::string_view kSaleColumns =
    "id, reseller_id, first_name, last_name, email, plan, kind, status, payment_status, step, invoice_no,"
    " pricing, accepted_at, activated_at, company_snapshot, license_payload, credential_until,"
    " transfer_date, transfer_reference, declaration, proof_id, last_error, created_at";

// The sale record (items of "/sales", `sale` of "/activate", rows of the live table).
nlohmann::json sale_json(const db::Row& row);

std::optional<db::Row> find_sale(db::Connection& c, const std::string& id);

}  // namespace calvora::sales
