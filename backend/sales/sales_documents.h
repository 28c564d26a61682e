// The documents of the licence sale: statements, invoices and the product download link.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

// Throws std::invalid_argument naming the setting when a CALVORA_MAKER_* value is unusable.
void add_sales_document_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context);

}  // namespace calvora::sales
