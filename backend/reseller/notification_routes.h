// GET /notifications and POST /notifications/retry: the administrators'
// review desk feed and the e-mails that have not gone out yet.
#pragma once

#include <memory>

#include "backend/functions/function_registry.h"
#include "backend/reseller/reseller_context.h"

namespace calvora::reseller {

constexpr std::int64_t kNotificationPageSize = 100;
constexpr std::int64_t kPendingEmailListLimit = 200;

void add_notification_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context);

}  // namespace calvora::reseller
