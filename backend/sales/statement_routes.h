// GET /statement?month=YYYY-MM: the month's sales as CSV. A reseller gets its
// own sales, an administrator every reseller's.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

void add_statement_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context);

}  // namespace calvora::sales
