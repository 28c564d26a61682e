/*
 * Answers the download route with the signed installer link. The caller's right is settled in a
 * transaction that ends before storage is listed and the link is signed; a refusal or a missing
 * installer leaves as an ApiError.
 */
#include "backend/sales/download_routes.h"

#include "backend/http/api_error.h"
#include "backend/reseller/access.h"
#include "backend/sales/download.h"

namespace calvora::sales {

namespace {

using functions::FunctionRequest;

// Administrators pass before the membership test, so they need no reseller record. After that a
// member must exist before its status is read, and only the suspended status is refused.
void require_download_right(db::Connection& c, const FunctionRequest& request) {
  const auto caller = reseller::signed_in_caller(c, request);
  if (caller.user.is_admin) return;
  if (!caller.member) throw http::ApiError(http::ErrorKind::forbidden, reseller::kFinishRegistration);
  if (caller.member->status == reseller::kStatusSuspended) {
    throw http::ApiError(http::ErrorKind::forbidden, reseller::kSuspended);
  }
}

http::Response calvora_download(reseller::ResellerContext& context, const FunctionRequest& request) {
  context.database.transaction([&](db::Connection& c) { require_download_right(c, request); });
  const auto link = product_download_link(context);
  if (!link) throw http::ApiError(http::ErrorKind::not_found, kInstallerUnavailable);
  return functions::function_json(200, {{"url", *link}});
}

}  // namespace

void add_download_routes(functions::FunctionService& service, std::shared_ptr<reseller::ResellerContext> context) {
  // The handler holds its own shared pointer, which keeps the context alive as long as the route.
  service.route("GET", "/calvora-download", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return calvora_download(*context, r);
  });
}

}  // namespace calvora::sales
