/*
 * Moves an account to a new address in two steps. Starting stores the pending address with the
 * digests of two tokens and queues one mail per mailbox. Confirming finds the account by a token's
 * digest, clears that digest and applies the change if the other one is already gone. The digests
 * still stored thus record which side has yet to confirm, and the resulting step picks the page to
 * show.
 */
#include "backend/auth/email_change.h"

#include <chrono>

#include "backend/auth/auth_queries.h"
#include "backend/auth/confirmation.h"
#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"

namespace calvora::auth {

namespace q = queries;

namespace {

// The token goes in unescaped, which works because random_hex yields nothing that a URL would need
// escaped.
std::string change_link(const std::string& site_url, const std::string& token) {
  return site_url + "/auth/v1/verify?type=email_change&token=" + token;
}

// The 24 hours are written out in the text, so they must be changed together with
// kEmailChangeLinkLifetimeSeconds.
mail::MailMessage change_mail(const std::string& to, const std::string& intro, const std::string& link) {
  return mail::MailMessage{to, "Confirm the e-mail address change of your Calvora account",
                           "Hello,\n\n" + intro +
                               "\n\nOpen this link to confirm:\n\n" + link +
                               "\n\nThe change takes effect once both the current and the new address have "
                               "confirmed it. The link is valid for 24 hours. If you did not ask for this change, "
                               "ignore this message and change your password.\n\nCalvora\n"};
}

}  // namespace

void start_email_change(db::Connection& c, mail::Outbox& outbox, const std::string& site_url, const UserRecord& user,
                        const std::string& new_email) {
  // Two independent tokens, so that opening one link proves one mailbox only. The plain tokens go
  // into the mails; the stored row gets their digests.
  const auto new_token = crypto::random_hex(kConfirmationTokenBytes);
  const auto current_token = crypto::random_hex(kConfirmationTokenBytes);
  c.execute(q::kStartEmailChange, {user.id, new_email, crypto::sha256_hex(new_token), crypto::sha256_hex(current_token),
                                   db::now_text()});
  outbox.enqueue(c, change_mail(new_email,
                                "Your Calvora reseller account (" + user.email + ") is to use this address from now on.",
                                change_link(site_url, new_token)));
  outbox.enqueue(c, change_mail(user.email,
                                "Your Calvora reseller account is to use a new e-mail address: " + new_email + ".",
                                change_link(site_url, current_token)));
}

EmailChangeStep confirm_email_change(AccountStore& accounts, const std::string& token) {
  // Each early return from the transaction below leaves this value, so unknown, expired and
  // deleted cases look alike to the caller.
  EmailChangeStep step = EmailChangeStep::invalid;
  const auto hash = crypto::sha256_hex(token);
  accounts.database().transaction([&](db::Connection& c) {
    const auto rows = c.query(q::kUserByEmailChangeToken, {hash});
    if (rows.empty()) return;
    const auto user = user_from_row(rows.front());
    // Both optionals are dereferenced further down, so a row without a pending change has to stop
    // here.
    if (!user.email_change || !user.email_change_sent_at || user.deleted_at) return;
    // With a lifetime of 24 hours, a link opened at noon needs a change requested at noon
    // yesterday or later; one from 11:59 yesterday is refused.
    const auto cutoff = db::time_text(std::chrono::system_clock::now() -
                                      std::chrono::seconds(kEmailChangeLinkLifetimeSeconds));
    if (*user.email_change_sent_at < cutoff) return;  // ISO texts sort as times
    const auto tokens = c.query_one(q::kEmailChangeTokens, {user.id});
    // One lookup serves both kinds of link, so the stored digests are compared to learn which side
    // was opened.
    const bool was_new = !tokens->is_null("new_hash") && tokens->text("new_hash") == hash;
    c.execute(was_new ? q::kClearNewEmailToken : q::kClearCurrentEmailToken, {user.id});
    // The digests were read before the clearing above, and the other side's is untouched by it:
    // null here means that side confirmed earlier.
    if (!tokens->is_null(was_new ? "current_hash" : "new_hash")) {
      step = EmailChangeStep::awaiting_other;
      return;
    }
    // The address may have gone to another account since the change was requested, so it is looked
    // up again just before it is applied.
    if (accounts.find_by_email(c, *user.email_change)) {
      step = EmailChangeStep::taken;
      return;
    }
    c.execute(q::kApplyEmailChange, {user.id, db::now_text()});
    step = EmailChangeStep::applied;
  });
  return step;
}

// The initial texts serve the invalid step. All texts are fixed, as styled_page requires, so no
// address is shown on the page.
std::string email_change_page(EmailChangeStep step) {
  std::string title = "Link not valid";
  std::string text = "This link is not valid: it was already used or has expired. Ask for the change again.";
  if (step == EmailChangeStep::awaiting_other) {
    title = "One more confirmation";
    text = "Thank you. Now open the link sent to the other address; the change takes effect once both are confirmed.";
  } else if (step == EmailChangeStep::applied) {
    title = "E-mail address changed";
    text = "Your account now uses its new e-mail address. Sign in to Calvora Reseller with it.";
  } else if (step == EmailChangeStep::taken) {
    title = "Address already in use";
    text = "Another account uses this address now, so the change was not made.";
  }
  return styled_page(title, text);
}

}  // namespace calvora::auth
