// How an approval's e-mail fared, in the words of the decision reply:
// "sent" (delivered over SMTP while the administrator waited), "pending"
// (waiting in the outbox), "failed" (it could not be queued).
#pragma once

#include <optional>
#include <string>

#include "backend/db/database.h"
#include "backend/reseller/partner_settings.h"

namespace calvora::reseller {

inline constexpr const char* kMailSent = "sent";
inline constexpr const char* kMailPending = "pending";
inline constexpr const char* kMailFailed = "failed";

// message_id: the outbox id of the committed message, none when queuing failed.
std::string approval_mail_status(db::Database& database, const PartnerSettings& settings,
                                 const std::optional<std::string>& message_id);

}  // namespace calvora::reseller
