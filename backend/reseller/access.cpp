#include "backend/reseller/access.h"

#include "backend/functions/function_registry.h"
#include "backend/http/api_error.h"

namespace calvora::reseller {

RequestCaller caller_of(const functions::FunctionRequest& request) {
  return RequestCaller{request.user, request.sign_in_message()};
}

Caller signed_in_caller(db::Connection& c, const RequestCaller& sender) {
  if (!sender.user) throw http::ApiError(http::ErrorKind::unauthorized, sender.sign_in_message);
  auto account = find_account(c, sender.user->id);
  // A valid token for a deleted account: the session is gone.
  if (!account) throw http::ApiError(http::ErrorKind::unauthorized, functions::kSessionExpired);
  Caller caller{*sender.user, std::move(*account), std::nullopt};
  if (!caller.user.is_admin) caller.member = find_member(c, caller.user.id);
  return caller;
}

Caller reseller_caller(db::Connection& c, const RequestCaller& sender) {
  auto caller = signed_in_caller(c, sender);
  if (caller.user.is_admin || !caller.member) throw http::ApiError(http::ErrorKind::forbidden, kFinishRegistration);
  return caller;
}

}  // namespace calvora::reseller
