/*
 * Registers HTTP routes on named functions in the registry. The overload without a context adds
 * just the diagnostic route; the one with a context calls it first and then lets each module add
 * its own routes. The modules receive the same shared context, so they work on the same services
 * and options.
 */
#include "backend/app/reseller_function.h"

#include "backend/reseller/company_routes.h"
#include "backend/reseller/member_routes.h"
#include "backend/reseller/notification_routes.h"
#include "backend/reseller/partner_routes.h"
#include "backend/reseller/password_reset.h"
#include "backend/sales/sales_routes.h"

namespace calvora::app {

void register_reseller_function(functions::FunctionRegistry& registry) {
  auto& service = registry.add(kResellerFunction);
  // Needs no blocking work, which is why it may run on the I/O thread.
  service.route("GET", kDiagnosticPingRoute, [](const functions::FunctionRequest& request, const http::RouteMatch&) {
    if (!request.user) return functions::function_error(401, request.sign_in_message());
    return functions::function_json(200, {{"ok", true}, {"user_id", request.user->id}});
  }, http::Placement::io_thread);
}

void register_reseller_function(functions::FunctionRegistry& registry,
                                std::shared_ptr<reseller::ResellerContext> context) {
  register_reseller_function(registry);
  auto& service = registry.add(kResellerFunction);
  reseller::add_member_routes(service, context);
  reseller::add_company_routes(service, context);
  reseller::add_partner_routes(service, context);
  reseller::add_notification_routes(service, context);
  // The context is moved only in this last call; moving it earlier would hand a null pointer to
  // the modules after it.
  sales::add_sales_routes(service, std::move(context));
}

void register_password_reset_function(functions::FunctionRegistry& registry,
                                      std::shared_ptr<reseller::ResellerContext> context) {
  reseller::add_password_reset_routes(registry.add(kPasswordResetFunction), std::move(context));
}

}  // namespace calvora::app
