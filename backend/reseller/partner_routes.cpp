#include "backend/reseller/partner_routes.h"

namespace calvora::reseller {

void add_partner_routes(functions::FunctionService&, std::shared_ptr<ResellerContext>) {}

}  // namespace calvora::reseller
