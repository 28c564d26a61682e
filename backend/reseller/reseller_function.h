// The calvora-reseller and password-reset functions as registered today: the
// business routes plug in here. Until then every route answers 404
// "Route not found.", except one diagnostic route that measures an
// authenticated round trip without database work.
#pragma once

#include "backend/functions/function_registry.h"

namespace calvora::reseller {

inline constexpr const char* kResellerFunction = "calvora-reseller";
inline constexpr const char* kPasswordResetFunction = "password-reset";
// Diagnostic only: not part of the service's contract with the page.
inline constexpr const char* kDiagnosticPingRoute = "/diagnostics/ping";

void register_reseller_function(functions::FunctionRegistry& registry);
void register_password_reset_function(functions::FunctionRegistry& registry);

}  // namespace calvora::reseller
