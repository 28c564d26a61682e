// The public company lookup ("/company"): no session needed, rate-limited
// per client address by the registry itself.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::reseller {

void add_company_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context);

}  // namespace calvora::reseller
