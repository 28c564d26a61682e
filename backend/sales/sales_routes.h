// Routes of the licence sale: quotes, receipts, activation, sales, statements, invoices, payments, the product download.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

void add_sales_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context);

}  // namespace calvora::sales
