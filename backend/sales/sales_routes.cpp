#include "backend/sales/sales_routes.h"

#include "backend/http/api_error.h"
#include "backend/sales/activation.h"
#include "backend/sales/proof_routes.h"
#include "backend/sales/quote.h"
#include "backend/sales/sales_access.h"
#include "backend/sales/sales_documents.h"
#include "backend/sales/sales_list.h"
#include "backend/sales/sales_messages.h"
#include "backend/http/json_reader.h"

namespace calvora::sales {

namespace {

using http::text_field;

using functions::FunctionRequest;

QuoteInput quote_input(const nlohmann::json& body) {
  if (!body.is_object()) throw http::ApiError(http::ErrorKind::bad_request, functions::kRequestFailed);
  return {text_field(body, "email"), text_field(body, "kind"), text_field(body, "plan")};
}

http::Response quote(SalesService& sales, const FunctionRequest& request) {
  nlohmann::json reply;
  // A write transaction: the quote counts against its reseller's limit in the same transaction.
  sales.context->database.transaction([&](db::Connection& c) {
    const auto caller = selling_caller(c, request);
    const auto input = quote_input(request.json);
    if (!sales.quotes.allow(c, caller.member->user_id)) {
      throw http::ApiError(http::ErrorKind::too_many_requests, kTooManyRequests);
    }
    reply = quote_json(make_quote(c, sales, *caller.member, input, std::chrono::system_clock::now()));
  });
  return functions::function_json(200, reply);
}

http::Response activation(SalesService& sales, const FunctionRequest& request) {
  if (!request.user) throw http::ApiError(http::ErrorKind::unauthorized, request.sign_in_message());
  const auto input = parse_activation(request.json, sales.context->settings.declaration.value("version", nlohmann::json()),
                                      std::chrono::system_clock::now());
  return functions::function_json(200, activation_json(activate(sales, reseller::caller_of(request), input)));
}

}  // namespace

void add_sales_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context) {
  auto sales = std::make_shared<SalesService>(context, sales_settings_from(context->environment, context->test_hooks));
  service.route(
      "POST", "/quote", [sales](const FunctionRequest& r, const http::RouteMatch&) { return quote(*sales, r); },
      http::Placement::handler_pool, auth::SessionCheck::route);
  service.route("POST", "/activate",
                [sales](const FunctionRequest& r, const http::RouteMatch&) { return activation(*sales, r); });
  add_proof_routes(service, sales);
  add_sales_list_routes(service, sales);
  add_sales_document_routes(service, context);
}

}  // namespace calvora::sales
