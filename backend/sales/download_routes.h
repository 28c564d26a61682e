// GET /calvora-download: {url} of the current installer, for active and
// pending resellers and administrators; a suspended reseller is refused.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

inline constexpr const char* kInstallerUnavailable = "The Calvora download is not available yet. Please try again later.";

void add_download_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context);

}  // namespace calvora::sales
