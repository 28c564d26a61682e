// Messages of the reseller service: what the Calvora team hears of a new
// registration.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "backend/mail/outbox.h"

namespace calvora::mail {

// profile: the checked company profile; account_email: the applicant's sign-in address.
MailMessage registration_team_mail(const std::string& team_email, const nlohmann::json& profile,
                                   const std::string& account_email, const std::string& review_url);

}  // namespace calvora::mail
