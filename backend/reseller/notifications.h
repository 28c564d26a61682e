// Review-desk notifications: one row per event, published live to the
// administrators' channel once the writing transaction commits.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/row_access.h"

namespace calvora::reseller {

inline constexpr const char* kNotificationsTable = "cv_reseller_notifications";
inline constexpr const char* kKindRegistration = "registration";
inline constexpr const char* kKindCompanyUpdate = "company_update";
inline constexpr const char* kKindActivation = "activation";

// New notifications reach the administrators live; nobody else sees them.
void add_notification_row_rules(realtime::RowPolicy& policy);

// payload: {company, email, invoice, plan}, each optional.
void record_notification(db::Connection& c, realtime::ChangeBus& changes, const std::string& kind,
                         const nlohmann::json& payload);

}  // namespace calvora::reseller
