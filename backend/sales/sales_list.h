// GET /sales?page=N and PUT /payment.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/sales/sales_service.h"

namespace calvora::sales {

void add_sales_list_routes(functions::FunctionService& service, std::shared_ptr<SalesService> sales);

// The `page` query: absent or empty is 0; nullopt for anything but a whole number in range.
std::optional<std::int64_t> sales_page(const std::map<std::string, std::string>& query);

}  // namespace calvora::sales
