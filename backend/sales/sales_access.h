// Who may sell and who may read sales.
//
//   route              anonymous  no member  pending  active*  suspended  admin
//   POST /quote          401        403        403      yes      403        403
//   POST /proof          401        403        403      yes      403        403
//   POST /activate       401        403        403      yes      403        403
//   GET  /proof/<id>     401        403        own      own      own        yes
//   GET  /sales          401        403        own      own      own        all
//   PUT  /payment        401        403        403      403      403        yes
//
// * active with tax details approved (a tax mode set by Calvora).
#pragma once

#include "backend/reseller/access.h"

namespace calvora::sales {

// An active reseller whose tax treatment Calvora has approved; throws otherwise.
reseller::Caller selling_caller(db::Connection& c, const reseller::RequestCaller& sender,
                                reseller::MemberDetail detail = reseller::MemberDetail::full);
// An administrator, or a reseller with a member row.
reseller::Caller sales_reader(db::Connection& c, const reseller::RequestCaller& sender,
                              reseller::MemberDetail detail = reseller::MemberDetail::full);
// An administrator.
reseller::Caller admin_caller(db::Connection& c, const reseller::RequestCaller& sender);

// The same checks, for routes holding the request.
inline reseller::Caller selling_caller(db::Connection& c, const functions::FunctionRequest& request,
                                       reseller::MemberDetail detail = reseller::MemberDetail::full) {
  return selling_caller(c, reseller::caller_of(request), detail);
}
inline reseller::Caller sales_reader(db::Connection& c, const functions::FunctionRequest& request,
                                     reseller::MemberDetail detail = reseller::MemberDetail::full) {
  return sales_reader(c, reseller::caller_of(request), detail);
}
inline reseller::Caller admin_caller(db::Connection& c, const functions::FunctionRequest& request) {
  return admin_caller(c, reseller::caller_of(request));
}

}  // namespace calvora::sales
