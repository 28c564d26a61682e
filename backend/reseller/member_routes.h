// GET /me, POST /register, PUT /profile: a user's own member record.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::reseller {

inline constexpr const char* kRegistrationsPaused = "Registrations are temporarily paused. Please try again later.";
inline constexpr const char* kConfirmAuthority = "Confirm that you are authorised to represent this company.";
inline constexpr const char* kTooManyChanges = "Too many changes. Please try again later.";

void add_member_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context);

}  // namespace calvora::reseller
