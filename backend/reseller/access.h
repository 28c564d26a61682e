// Who may call what, in one place. Each route names the least it needs; the
// checks here turn a caller who falls short into the message the page shows.
//
//   route                   anonymous  no member  unconfirmed  pending  active  suspended  admin
//   GET  /me                  401        yes        yes         yes      yes     yes        yes
//   POST /register            401        yes        refused     refused  refused refused    refused
//   PUT  /profile             401        refused    -           yes      yes     yes        refused
//   GET  /notifications       401        403        403          403      403     403        yes
//   POST /notifications/retry 401        403        403          403      403     403        yes
//   POST /company             yes (public, rate-limited per client address)
//
// "unconfirmed" is a user without a member row whose e-mail is not confirmed
// (a member is always confirmed: registration needs it).
#pragma once

#include <optional>
#include <string>

#include "backend/db/database.h"
#include "backend/functions/function_registry.h"
#include "backend/functions/function_request.h"
#include "backend/reseller/members.h"

namespace calvora::reseller {

inline constexpr const char* kFinishRegistration = "Finish your reseller registration first.";
inline constexpr const char* kConfirmEmail = "Confirm your email address before continuing.";
inline constexpr const char* kAlreadyRegistered = "Your reseller account is already registered.";
inline constexpr const char* kProveMailbox =
    "This account was opened with a licence sale. Open the confirmation link sent to its email address, then "
    "register again.";
inline constexpr const char* kAdminRequired = "Calvora access required.";
inline constexpr const char* kSuspended = "Your reseller account is suspended. Contact Calvora.";

// Who sent a request, as the functions router verified it: what the access
// checks start from, and all that domain code learns of the request.
struct RequestCaller {
  std::optional<auth::VerifiedUser> user;  // none: anonymous, or a token that failed
  const char* sign_in_message = functions::kSignInRequired;  // the refusal when there is no user
  bool session_unchecked = false;  // user: signed_in_caller checks that its session has not ended
};
RequestCaller caller_of(const functions::FunctionRequest& request);

struct Caller {
  auth::VerifiedUser user;
  AccountFacts account;
  std::optional<Member> member;  // none for administrators and before registration
};

// Any signed-in user whose account still exists and, when the bearer check
// left it to the route, whose session has not ended; throws 401 otherwise.
Caller signed_in_caller(db::Connection& c, const RequestCaller& caller, MemberDetail detail = MemberDetail::full);
// A reseller with a member row (any status); throws otherwise.
Caller reseller_caller(db::Connection& c, const RequestCaller& caller);

// The same checks, for routes holding the request.
inline Caller signed_in_caller(db::Connection& c, const functions::FunctionRequest& request,
                               MemberDetail detail = MemberDetail::full) {
  return signed_in_caller(c, caller_of(request), detail);
}
inline Caller reseller_caller(db::Connection& c, const functions::FunctionRequest& request) {
  return reseller_caller(c, caller_of(request));
}

}  // namespace calvora::reseller
