// POST /proof (multipart `file`) and GET /proof/<id>.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/sales/sales_service.h"

namespace calvora::sales {

void add_proof_routes(functions::FunctionService& service, std::shared_ptr<SalesService> sales);

}  // namespace calvora::sales
