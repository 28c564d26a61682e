/*
 * Limits recovery requests and sends the links. A request passes the client's limit, then the
 * address's, and is handed to a background queue, where the account is looked up, a token issued
 * and the mail put in the outbox.
 */
#include "backend/auth/recovery_desk.h"

#include "backend/auth/recovery_tokens.h"
#include "backend/mail/reseller_mail.h"

namespace calvora::auth {

// The names keep the three counts apart in the shared table. Both client limits use per_client,
// yet requests don't use up new-password attempts.
RecoveryDesk::RecoveryDesk(db::Database& database, mail::Outbox& outbox, std::string site_url, RecoveryLimits limits)
    : database_(database),
      outbox_(outbox),
      site_url_(std::move(site_url)),
      per_address_(database, "recovery_address", limits.per_address, kRecoveryLimitWindow),
      requests_per_client_(database, "recovery_client", limits.per_client, kRecoveryLimitWindow),
      attempts_per_client_(database, "new_password_client", limits.per_client, kRecoveryLimitWindow),
      mails_(kMaxQueuedRecoveryMails) {}

bool RecoveryDesk::request_link(const std::string& email, const std::string& client_address, const std::string& lang) {
  // Checked first, so a refused client adds nothing to the address's count. That count also grows
  // for addresses without an account, since the lookup happens later.
  if (!requests_per_client_.allow(client_address)) return false;
  // Over the per-address limit the answer stays the same: only the e-mail is skipped.
  if (per_address_.allow(email)) mails_.post([this, email, lang] { send_link(email, lang); });
  return true;
}

bool RecoveryDesk::allow_attempt(const std::string& client_address) {
  return attempts_per_client_.allow(client_address);
}

std::string RecoveryDesk::link_for(const std::string& token) const {
  return site_url_ + kRecoveryLinkPath + "?token=" + token;
}

// The lifetime converts from 60 minutes to the 3600 seconds that the token function expects.
std::string RecoveryDesk::issue_link(db::Connection& c, const std::string& user_id) {
  return link_for(issue_recovery_token(c, user_id, std::chrono::system_clock::now(), kRecoveryLinkLifetime));
}

void RecoveryDesk::send_link(const std::string& email, const std::string& lang) {
  // Token and mail are written in one transaction, so neither is kept without the other.
  database_.transaction([&](db::Connection& c) {
    const auto user_id = account_id_by_email(c, email);
    if (!user_id) return;
    const auto link = issue_link(c, *user_id);
    const auto minutes = static_cast<int>(kRecoveryLinkLifetime.count());
    outbox_.enqueue(c, mail::password_reset_mail(email, lang, link, minutes));
  });
}

}  // namespace calvora::auth
