#include "backend/reseller/company_routes.h"

namespace calvora::reseller {

void add_company_routes(functions::FunctionService&, std::shared_ptr<ResellerContext>) {}

}  // namespace calvora::reseller
