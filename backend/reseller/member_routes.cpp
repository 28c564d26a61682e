/*
 * Lets signed-in users read, create and change their own member record. Each handler does its
 * database work in one transaction that starts by identifying the caller, so the access check and
 * the work share a connection. The two writes also record a notification on that connection, and
 * registration queues a mail to the team. Replies are built inside the transaction but sent after
 * it, so a failed write is not reported as done.
 */
#include "backend/reseller/member_routes.h"

#include <cctype>

#include "backend/auth/confirmation.h"
#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/mail/reseller_mail.h"
#include "backend/product/product_accounts.h"
#include "backend/reseller/access.h"
#include "backend/reseller/catalog.h"
#include "backend/reseller/company_profile.h"
#include "backend/reseller/notifications.h"

namespace calvora::reseller {

namespace {

constexpr std::size_t kMaxLanguageLength = 8;
constexpr std::size_t kMaxLookupNumberLength = 40;
constexpr const char* kReviewPath = "/#partners";
constexpr std::chrono::seconds kMailboxProofInterval{600};  // between two links to one unproven address

using functions::FunctionRequest;

// The reply keeps the catalogue's key order (its display order), so it is
// built as an ordered object and sent as text.
http::Response ordered_reply(int status, const nlohmann::ordered_json& value) {
  // Compact output with non-ASCII text kept as it is. The replace handler substitutes invalid
  // UTF-8, where the default handler would throw and fail the whole reply.
  return http::Response::text(status, "application/json",
                              value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A missing key and a value of another type both read as an empty string, so optional inputs never
// cause a refusal here.
std::string string_field(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A language code as the page sends it ("en", "fr", "pt"…); anything else reads as English.
std::string language_of(const nlohmann::json& body) {
  auto code = string_field(body, "language");
  bool plausible = !code.empty() && code.size() <= kMaxLanguageLength;
  // Only lower-case letters pass: "pt" is kept, while "fr-FR" falls back to "en" because of its
  // hyphen and capitals.
  for (const auto c : code) plausible = plausible && std::islower(static_cast<unsigned char>(c));
  return plausible ? code : "en";
}

nlohmann::json notification_payload(const Member& member, const std::string& account_email) {
  return {{"company", member.profile.value("legal_name", std::string())}, {"email", account_email}};
}

http::Response me(ResellerContext& context, const FunctionRequest& request) {
  nlohmann::ordered_json reply;
  context.database.read_transaction([&](db::Connection& c) {
    const auto caller = signed_in_caller(c, request);
    if (caller.user.is_admin) {
      reply["member"] = administrator_member_json(caller.user.id);
    } else if (caller.member) {
      // Before registration there is no row, and the reply then has neither "member" nor "prices";
      // the catalogue, declaration and e-mail are still sent.
      reply["member"] = member_json(*caller.member);
    }
    reply["catalog"] = context.settings.catalog;
    // Prices depend on the member's own discount and commission, so an administrator, who has no
    // member row, gets none.
    if (caller.member) {
      reply["prices"] = prices_for(context.settings.catalog, caller.member->discount_bps, caller.member->commission_bps);
    }
    reply["declaration"] = context.settings.declaration;
    reply["email"] = caller.account.email;
    reply["calvora"] = product::product_account_json(product::find_product_account(c, caller.user.id),
                                                     std::chrono::system_clock::now());
  });
  return ordered_reply(200, reply);
}

// An account opened by a licence sale has a password its reseller has seen:
// the owner of the address proves the mailbox before it can become a company's
// account. The link is the sign-up confirmation link, sent again at most once
// per interval.
void send_mailbox_proof(ResellerContext& context, db::Connection& c, const Caller& caller) {
  const auto token = crypto::random_hex(auth::kConfirmationTokenBytes);
  // A false result ends the call without a mail, so the fresh token is simply dropped. Otherwise
  // the renewal and the queued mail go through the same connection and belong to the caller's
  // transaction.
  if (!context.accounts.renew_mailbox_proof(c, caller.user.id, token, kMailboxProofInterval)) return;
  context.outbox.enqueue(c, auth::confirmation_mail(caller.account.email, auth::confirmation_link(context.site_url, token)));
}

http::Response register_member(ResellerContext& context, const FunctionRequest& request) {
  const auto& body = request.json;
  if (!body.is_object()) throw http::ApiError(http::ErrorKind::bad_request, functions::kRequestFailed);
  nlohmann::json member_reply;
  bool mailbox_unproven = false;
  // What the registry said about this number when it was looked up, for the
  // review desk; read before the transaction, as the lookups are kept in the database too.
  const auto lookup_number = string_field(body, "lookup_number").substr(0, kMaxLookupNumberLength);
  const auto remembered = context.registry->remembered(lookup_number);
  context.database.transaction([&](db::Connection& c) {
    const auto caller = signed_in_caller(c, request);
    // A row of any status blocks a new registration, so a suspended reseller can't start again as
    // pending. insert_member backs this up with its constraint error.
    if (caller.user.is_admin || caller.member) throw http::ApiError(http::ErrorKind::conflict, kAlreadyRegistered);
    if (!caller.account.email_confirmed) throw http::ApiError(http::ErrorKind::forbidden, kConfirmEmail);
    if (!caller.account.mailbox_proven) {
      send_mailbox_proof(context, c, caller);  // committed: the refusal comes after the transaction
      mailbox_unproven = true;
      return;
    }
    if (context.settings.registrations_paused) {
      throw http::ApiError(http::ErrorKind::unavailable, kRegistrationsPaused);
    }
    // Nothing but the JSON value true is accepted: a missing key, null, 1 or the string "true" is
    // refused.
    if (body.value("authorized", nlohmann::json()) != true) {
      throw http::ApiError(http::ErrorKind::bad_request, kConfirmAuthority);
    }
    Member member;
    member.user_id = caller.user.id;
    // A missing profile arrives as null, which checked_profile refuses by naming legal_name. This
    // throws before anything is inserted.
    member.profile = checked_profile(body.value("profile", nlohmann::json()));
    member.language = language_of(body);
    member.lookup_number = lookup_number;
    member.lookup_country = string_field(body, "lookup_country").substr(0, 2);
    // Without a remembered lookup the registry record stays an empty object, and the registration
    // goes ahead.
    if (remembered) member.registry = registry::registry_record(*remembered);
    // The terms come from server defaults and never from the body. Role and status are left at
    // Member's own defaults, reseller and pending.
    member.discount_bps = kDefaultDiscountBps;
    member.commission_bps = kDefaultCommissionBps;
    member.credit_limit_cents = kDefaultCreditLimitCents;
    member.created_at = member.updated_at = db::now_text();
    insert_member(c, member);
    // The insert, this notification and the team mail all use c, so a failure in one of them must
    // keep the others from being committed.
    record_notification(c, context.changes, kKindRegistration, notification_payload(member, caller.account.email));
    context.outbox.enqueue(c, mail::registration_team_mail(context.settings.team_email, member.profile,
                                                           caller.account.email, context.site_url + kReviewPath));
    member_reply = member_json(member);
  });
  // On this path member_reply is still null, so the refusal has to come before the success reply.
  if (mailbox_unproven) throw http::ApiError(http::ErrorKind::forbidden, kProveMailbox);
  return functions::function_json(200, {{"member", member_reply}});
}

http::Response update_profile(ResellerContext& context, const FunctionRequest& request) {
  const auto& body = request.json;
  if (!body.is_object()) throw http::ApiError(http::ErrorKind::bad_request, functions::kRequestFailed);
  nlohmann::json member_reply;
  context.database.transaction([&](db::Connection& c) {
    auto caller = reseller_caller(c, request);
    // reseller_caller returns only callers with a member row, so the optional can be dereferenced.
    // After the move caller.member is spent, but caller.account is still read below.
    auto member = std::move(*caller.member);
    // Checked before the change limiter is asked, so an invalid profile is refused without
    // reaching it.
    const auto profile = checked_profile(body.value("profile", nlohmann::json()));
    if (!context.profile_changes.allow(c, member.user_id)) {
      throw http::ApiError(http::ErrorKind::too_many_requests, kTooManyChanges);
    }
    // Must be worked out before the next line overwrites the old profile, or the two would always
    // match.
    const bool review = needs_review(member.profile, profile);
    member.profile = profile;
    // Only an active member falls back to pending. A new city sends an active member to review and
    // a new phone number doesn't; a suspended member stays suspended either way.
    if (review && member.status == kStatusActive) member.status = kStatusPending;
    member.updated_at = db::now_text();
    update_member_profile(c, member);
    record_notification(c, context.changes, kKindCompanyUpdate, notification_payload(member, caller.account.email));
    member_reply = member_json(member);
  });
  return functions::function_json(200, {{"member", member_reply}});
}

}  // namespace

void add_member_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context) {
  service.route("GET", "/me", [context](const FunctionRequest& r, const http::RouteMatch&) { return me(*context, r); });
  service.route("POST", "/register", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return register_member(*context, r);
  });
  service.route("PUT", "/profile", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return update_profile(*context, r);
  });
}

}  // namespace calvora::reseller
