/*
 * Connects the quote and activation requests to the sales logic and registers the routes of the
 * whole licence sale. A quote is worked out inside one database read, then counted against the
 * reseller's limit before its result or refusal goes out. An activation is checked for a signed-in
 * user, parsed and passed on. The quote, activation, proof and list routes share one SalesService.
 */
#include "backend/sales/sales_routes.h"

#include <exception>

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
  const auto now = std::chrono::system_clock::now();
  Quote made;
  // Stays empty until selling_caller has accepted the caller, which is how the catch block tells
  // the two kinds of failure apart.
  std::string reseller_id;
  std::exception_ptr refused;
  // A quote only reads; its facts travel with the caller's read (the token says whose they would be).
  try {
    sales.context->database.independent_reads([&](db::Connection& c) {
      // The object check keeps quote_input from throwing here, so a malformed body is refused only
      // after the caller has been checked.
      if (request.user && request.json.is_object()) prefetch_quote(c, sales, request.user->id, quote_input(request.json), now);
      const auto caller = selling_caller(c, request, reseller::MemberDetail::without_company);
      reseller_id = caller.member->user_id;
      made = make_quote(c, sales, *caller.member, quote_input(request.json), now);
    });
  } catch (...) {
    // A caller who is not a selling reseller is answered at once; a reseller's refused
    // quote still counts, since a refusal too tells whose customer an address is.
    if (reseller_id.empty()) throw;
    refused = std::current_exception();
  }
  // Asked once the read is over, whether the quote was made or refused. Over the limit, the caller
  // sees neither the price nor the reason for the refusal.
  if (!sales.quotes.allow(reseller_id)) throw http::ApiError(http::ErrorKind::too_many_requests, kTooManyRequests);
  if (refused) std::rethrow_exception(refused);
  return functions::function_json(200, quote_json(made));
}

http::Response activation(SalesService& sales, const FunctionRequest& request) {
  // Checked before parsing, so a visitor without a session gets the sign-in message even for a
  // malformed body.
  if (!request.user) throw http::ApiError(http::ErrorKind::unauthorized, request.sign_in_message());
  const auto input = parse_activation(request.json, sales.context->settings.declaration.value("version", nlohmann::json()),
                                      std::chrono::system_clock::now());
  return functions::function_json(200, activation_json(activate(sales, reseller::caller_of(request), input)));
}

}  // namespace

void add_sales_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context) {
  // The route lambdas hold this shared pointer, which keeps the service alive as long as they are.
  // A bad setting throws here, before any route is added.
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
