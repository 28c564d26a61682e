// The invoice of a sale: drawn from the sale record (its `invoice_no`,
// `pricing`, `company_snapshot`, customer and plan) and the maker's details,
// stored privately under a path derived from the invoice number.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

// Renders and stores the PDF; returns the stored object's path. Throws
// std::runtime_error when rendering or storing fails (the sale stays
// "processing" and the step is retried on resume).
std::string store_sale_invoice(reseller::ResellerContext& context, const nlohmann::json& sale_record);

// The stored PDF's bytes, or nullopt when it is missing.
std::optional<std::string> read_sale_invoice(reseller::ResellerContext& context, const std::string& object_path);

}  // namespace calvora::sales
