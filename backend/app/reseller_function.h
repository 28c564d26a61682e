// The calvora-reseller and password-reset functions, wired from the modules
// that own their routes (reseller, sales). Without a context only a diagnostic
// route answers, which measures an authenticated round trip without database
// work; with one, the business routes are added.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::app {

inline constexpr const char* kResellerFunction = "calvora-reseller";
inline constexpr const char* kPasswordResetFunction = "password-reset";
// Diagnostic only: not part of the service's contract with the page.
inline constexpr const char* kDiagnosticPingRoute = "/diagnostics/ping";

void register_reseller_function(functions::FunctionRegistry& registry);
void register_reseller_function(functions::FunctionRegistry& registry,
                                std::shared_ptr<reseller::ResellerContext> context);
void register_password_reset_function(functions::FunctionRegistry& registry,
                                      std::shared_ptr<reseller::ResellerContext> context);

}  // namespace calvora::app
