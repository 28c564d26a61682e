#include "backend/sales/sales_routes.h"

namespace calvora::sales {

void add_sales_routes(functions::FunctionService&, std::shared_ptr<reseller::ResellerContext>) {}

}  // namespace calvora::sales
