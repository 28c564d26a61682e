// A signed-in user's change of e-mail address, confirmed from both mailboxes:
// a link goes to the current address and one to the new address, and the
// address changes only once both have been opened. Only the links' digests
// are stored.
#pragma once

#include <cstdint>
#include <string>

#include "backend/auth/account_store.h"
#include "backend/auth/user_record.h"
#include "backend/mail/outbox.h"

namespace calvora::auth {

constexpr std::int64_t kEmailChangeLinkLifetimeSeconds = 24 * 3600;

// Stores the pending change and queues both e-mails, within c. A new request
// replaces an earlier one (its links stop working).
void start_email_change(db::Connection& c, mail::Outbox& outbox, const std::string& site_url, const UserRecord& user,
                        const std::string& new_email);

enum class EmailChangeStep {
  invalid,         // unknown, used or expired link
  awaiting_other,  // this side is confirmed; the other link is still to be opened
  applied,         // both confirmed: the account has its new address
  taken,           // both confirmed, but another account took the address meanwhile
};
EmailChangeStep confirm_email_change(AccountStore& accounts, const std::string& token);

// The small page the links open (no scripts, no outside resources).
std::string email_change_page(EmailChangeStep step);

}  // namespace calvora::auth
