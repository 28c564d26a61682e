#include "backend/reseller/access.h"

#include "backend/functions/function_registry.h"
#include "backend/http/api_error.h"

namespace calvora::reseller {

RequestCaller caller_of(const functions::FunctionRequest& request) {
  return RequestCaller{request.user, request.sign_in_message(), request.session_unchecked};
}

Caller signed_in_caller(db::Connection& c, const RequestCaller& sender, MemberDetail detail) {
  if (!sender.user) throw http::ApiError(http::ErrorKind::unauthorized, sender.sign_in_message);
  const auto session = sender.session_unchecked ? std::optional(sender.user->session_id) : std::nullopt;
  auto account = find_account(c, sender.user->id, session, detail);
  // A valid token for a deleted account or a session that ended: the session is gone.
  if (!account || account->session_ended) throw http::ApiError(http::ErrorKind::unauthorized, functions::kSessionExpired);
  Caller caller{*sender.user, std::move(account->facts), std::nullopt};
  // An administrator is no member, whatever rows there are.
  if (!caller.user.is_admin) caller.member = std::move(account->member);
  return caller;
}

Caller reseller_caller(db::Connection& c, const RequestCaller& sender) {
  auto caller = signed_in_caller(c, sender);
  if (caller.user.is_admin || !caller.member) throw http::ApiError(http::ErrorKind::forbidden, kFinishRegistration);
  return caller;
}

}  // namespace calvora::reseller
