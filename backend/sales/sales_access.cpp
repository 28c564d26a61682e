/*
 * Resolves the signed-in caller, then throws a forbidden error unless that caller may sell, read
 * sales or administer them. The checks return the resolved caller, so a route gets identity and
 * permission from one call.
 */
#include "backend/sales/sales_access.h"

#include "backend/http/api_error.h"
#include "backend/sales/sales_messages.h"

namespace calvora::sales {

using http::ApiError;
using http::ErrorKind;

reseller::Caller selling_caller(db::Connection& c, const reseller::RequestCaller& sender,
                                reseller::MemberDetail detail) {
  auto caller = reseller::signed_in_caller(c, sender, detail);
  if (caller.user.is_admin) throw ApiError(ErrorKind::forbidden, kUseResellerAccount);
  if (!caller.member) throw ApiError(ErrorKind::forbidden, reseller::kFinishRegistration);
  // Tested before the general status check, so that a suspended reseller gets its own message and
  // not the one for accounts awaiting approval.
  if (caller.member->status == reseller::kStatusSuspended) throw ApiError(ErrorKind::forbidden, reseller::kSuspended);
  if (caller.member->status != reseller::kStatusActive) throw ApiError(ErrorKind::forbidden, kNotApproved);
  // A missing tax mode and an empty one both count as not yet approved.
  if (!caller.member->tax_mode || caller.member->tax_mode->empty()) throw ApiError(ErrorKind::forbidden, kTaxApproval);
  return caller;
}

reseller::Caller sales_reader(db::Connection& c, const reseller::RequestCaller& sender,
                              reseller::MemberDetail detail) {
  auto caller = reseller::signed_in_caller(c, sender, detail);
  // Status is not tested, so pending and suspended members pass; narrowing the rows to the
  // reader's own is left to the route.
  if (!caller.user.is_admin && !caller.member) throw ApiError(ErrorKind::forbidden, reseller::kFinishRegistration);
  return caller;
}

reseller::Caller admin_caller(db::Connection& c, const reseller::RequestCaller& sender) {
  auto caller = reseller::signed_in_caller(c, sender);
  if (!caller.user.is_admin) throw ApiError(ErrorKind::forbidden, reseller::kAdminRequired);
  return caller;
}

}  // namespace calvora::sales
