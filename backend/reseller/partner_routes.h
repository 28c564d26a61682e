// Routes of the review desk ("/partners", "/partners/credit").
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::reseller {

void add_partner_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context);

}  // namespace calvora::reseller
