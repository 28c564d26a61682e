/*
 * Answers the company lookup by checking the shape of the typed number and handing it, with the
 * client address, to the registry shared through the context. No caller check is made here.
 */
#include "backend/reseller/company_routes.h"

#include "backend/http/api_error.h"
#include "backend/registry/company_number.h"

namespace calvora::reseller {

namespace {

// Longer than any number the lookup field can hold, even with its separators.
constexpr std::size_t kMaxTypedNumberLength = 200;

http::Response look_up_company(ResellerContext& context, const functions::FunctionRequest& request) {
  const auto& body = request.json;
  const auto number = body.is_object() ? body.find("number") : body.end();
  // The object test comes first, so number is dereferenced only when it points into the body. A
  // missing, non-string or overlong number gets the same message and never reaches the registry.
  if (!body.is_object() || number == body.end() || !number->is_string() ||
      number->get_ref<const std::string&>().size() > kMaxTypedNumberLength) {
    throw http::ApiError(http::ErrorKind::bad_request, registry::kInvalidNumber);
  }
  return functions::function_json(200, context.registry->lookup(number->get<std::string>(), request.client_address));
}

}  // namespace

void add_company_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context) {
  service.route("POST", "/company", [context](const functions::FunctionRequest& r, const http::RouteMatch&) {
    return look_up_company(*context, r);
  }, http::Placement::outside_pool);
}

}  // namespace calvora::reseller
