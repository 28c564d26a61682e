// The password-reset function (POST /functions/v1/password-reset, no session):
//   {action: "request", email, lang}   always answers success, so no one learns
//                                      which addresses have accounts; an account
//                                      gets an e-mail with a one-hour, single-use link
//   {action: "set", token, password, lang}  sets the password and signs the
//                                      account out everywhere
// Answers are {ok, message}; an unknown action is an unknown route.
#pragma once

#include <memory>

#include "backend/auth/recovery_desk.h"
#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::reseller {

// The path of the reset link in the e-mail; the page reads its `token` parameter.
inline constexpr const char* kResetLinkPath = auth::kRecoveryLinkPath;

void add_password_reset_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context);

}  // namespace calvora::reseller
