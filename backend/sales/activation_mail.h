// What the Calvora team hears of an activation.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "backend/mail/outbox.h"

namespace calvora::sales {

// sale: the sale record (sale_json) once it is active.
mail::MailMessage activation_team_mail(const std::string& team_email, const nlohmann::json& sale,
                                       const std::string& sales_url);

}  // namespace calvora::sales
