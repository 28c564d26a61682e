// The invoice of a sale: drawn from the sale record (its `invoice_no`,
// `pricing`, `company_snapshot`, customer and plan) and the maker's details,
// stored privately under a path derived from the invoice number.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/invoice/invoice_document.h"
#include "backend/invoice/maker_settings.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

// The sale record with what its invoice needs besides (`language`,
// `invoice_date`); none for an unknown sale.
std::optional<nlohmann::json> invoice_record(db::Connection& c, const std::string& sale_id);

// Renders and stores the PDF; returns the stored object's path. Throws
// std::runtime_error when rendering or storing fails (the sale stays
// "processing" and the step is retried on resume).
std::string store_sale_invoice(reseller::ResellerContext& context, const nlohmann::json& sale_record);
// The same inside the caller's transaction (which must not start another).
std::string store_sale_invoice(db::Connection& connection, reseller::ResellerContext& context,
                               const nlohmann::json& sale_record);

// The stored PDF's bytes, or nullopt when it is missing.
std::optional<std::string> read_sale_invoice(reseller::ResellerContext& context, const std::string& object_path);

// What the invoice of this sale says. The issue date is the day of
// `activated_at` (today when the record has none yet), so that an invoice
// drawn again reads the same. Throws std::runtime_error for a record that
// cannot be invoiced (no invoice number, unknown tax treatment).
invoice::InvoiceDocument sale_invoice_document(const reseller::ResellerContext& context,
                                               const invoice::MakerSettings& maker,
                                               const nlohmann::json& sale_record);

// "invoices/CV-2026-000123.pdf" in the private records bucket; throws std::runtime_error
// for a number that is not letters, digits and hyphens.
std::string invoice_object_path(const std::string& invoice_no);

}  // namespace calvora::sales
