// Messages of the reseller service: what the Calvora team hears of a new
// registration, the reseller's approval notice and the password-reset link.
// Messages to a reseller are in its language where a wording exists (English
// and French), else in English.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "backend/mail/outbox.h"

namespace calvora::mail {

// profile: the checked company profile; account_email: the applicant's sign-in address.
MailMessage registration_team_mail(const std::string& team_email, const nlohmann::json& profile,
                                   const std::string& account_email, const std::string& review_url);

// The reseller's workspace is active; demo_opened: a Calvora demo was opened on its sign-in e-mail.
MailMessage approval_mail(const std::string& to, const std::string& language, const std::string& company,
                          bool demo_opened, const std::string& workspace_url);

// A link that sets a new password, valid for valid_minutes.
MailMessage password_reset_mail(const std::string& to, const std::string& language, const std::string& reset_url,
                                int valid_minutes);

}  // namespace calvora::mail
