/*
 * Polls the outbox row of an approval e-mail until it reads sent or the configured wait runs out.
 * It reads through the database rather than a caller's connection, so call it after the commit
 * that queued the message.
 */
#include "backend/reseller/partner_mail.h"

#include <thread>

namespace calvora::reseller {

namespace {

constexpr db::Query kMailStatus{"partner_mail_status", "SELECT status FROM mail_outbox WHERE id = ?1"};

}  // namespace

std::string approval_mail_status(db::Database& database, const PartnerSettings& settings,
                                 const std::optional<std::string>& message_id) {
  if (!message_id) return kMailFailed;
  // Without SMTP nothing leaves by itself: no point in waiting.
  if (!settings.smtp_configured) return kMailPending;
  const auto deadline = std::chrono::steady_clock::now() + settings.approval_mail_wait;
  while (true) {
    const auto row = database.query_one(kMailStatus, {*message_id});
    if (row && row->text("status") == "sent") return kMailSent;
    // Tested after the read, so a wait of 0 still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return kMailPending;
    std::this_thread::sleep_for(kApprovalMailPollInterval);
  }
}

}  // namespace calvora::reseller
