/*
 * Serves the review desk's list, its approve or suspend decision and its credit limit change, each
 * behind an administrator check. The list goes through the Desk's cache, keyed by a revision read
 * in the same transaction as the rows. A decision is parsed, compared with the stored partner,
 * given a tax mode outside any transaction, then committed together with the demo and the queued
 * e-mail; the wait for delivery comes after the commit. The stamp in updated_at ties these steps
 * together: it is compared before the slow lookup and again by the update itself.
 */
#include "backend/reseller/partner_routes.h"

#include <cstdio>

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/mail/reseller_mail.h"
#include "backend/product/product_accounts.h"
#include "backend/reseller/access.h"
#include "backend/reseller/partner_list_cache.h"
#include "backend/reseller/partner_mail.h"
#include "backend/reseller/partner_records.h"
#include "backend/reseller/partner_settings.h"
#include "backend/reseller/tax_mode.h"

namespace calvora::reseller {

namespace {

constexpr std::size_t kMaxPartnerIdLength = 64;
constexpr std::size_t kMaxStampLength = 40;
constexpr const char* kWorkspacePath = "/";

using functions::FunctionRequest;

// A checked request body. updated_at is the stamp of the record the administrator was looking at,
// not a new time; it guards against deciding on details that have since changed.
struct Decision {
  std::string id;
  std::string status;
  bool confirmed = false;
  std::string updated_at;
};

// Shared by the list and decision routes for as long as either handler lives. Requests may use it
// at once: the cache takes its own lock, and the settings are not changed after construction.
struct Desk {
  std::shared_ptr<ResellerContext> context;
  PartnerSettings settings;
  PartnerListCache list;
};

void require_admin(db::Connection& c, const FunctionRequest& request) {
  if (!signed_in_caller(c, request).user.is_admin) throw http::ApiError(http::ErrorKind::forbidden, kAdminRequired);
}

// Runs the check in a short transaction of its own, so that nothing is held open when the decision
// goes on to ask VIES.
void require_admin(ResellerContext& context, const FunctionRequest& request) {
  context.database.transaction([&](db::Connection& c) { require_admin(c, request); });
}

// Missing, not a string, empty and too long all come back as nullopt, so callers answer them
// alike. The length is counted in bytes.
std::optional<std::string> bounded_text(const nlohmann::json& body, const char* key, std::size_t max_length) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  auto text = found->get<std::string>();
  if (text.empty() || text.size() > max_length) return std::nullopt;
  return text;
}

Decision decision_of(const nlohmann::json& body) {
  const auto invalid = [] { return http::ApiError(http::ErrorKind::bad_request, kInvalidPartnerUpdate); };
  if (!body.is_object()) throw invalid();
  auto id = bounded_text(body, "id", kMaxPartnerIdLength);
  auto status = bounded_text(body, "status", kMaxStampLength);
  auto updated_at = bounded_text(body, "updated_at", kMaxStampLength);
  if (!id || !status || !updated_at || (*status != kStatusActive && *status != kStatusSuspended)) throw invalid();
  // An absent flag counts as false, but a present one must be a real boolean: the string "true" is
  // refused rather than read as consent.
  const auto confirmed = body.value("confirmed", nlohmann::json(false));
  if (!confirmed.is_boolean()) throw invalid();
  return Decision{std::move(*id), std::move(*status), confirmed.get<bool>(), std::move(*updated_at)};
}

// Asks VIES outside any transaction: a slow registry must not hold the database.
std::string tax_mode_for(ResellerContext& context, const Partner& partner) {
  const auto country = partner.member.profile.value("country", std::string());
  const auto vat_number = partner.member.profile.value("tax_number", std::string());
  std::optional<bool> vies;
  // vies stays unset when there is no number to check, which decide_tax_mode can tell apart from a
  // number found invalid.
  if (const auto number = vat_number_to_check(country, vat_number)) vies = context.registry->vat_number_valid(*number);
  const auto decision = decide_tax_mode(country, vat_number, vies, partner.member.registry);
  // Approving blind would fix a tax treatment on invoices that may be wrong.
  if (!decision.tax_mode) throw http::ApiError(http::ErrorKind::unavailable, kViesSilent);
  return *decision.tax_mode;
}

Partner current_partner(ResellerContext& context, const Decision& decision) {
  std::optional<Partner> partner;
  // Refused before the database is read. A suspension needs no confirmation.
  if (decision.status == kStatusActive && !decision.confirmed) {
    throw http::ApiError(http::ErrorKind::bad_request, kConfirmAgreement);
  }
  context.database.transaction([&](db::Connection& c) { partner = find_partner(c, decision.id); });
  if (!partner) throw http::ApiError(http::ErrorKind::not_found, kInvalidPartnerUpdate);
  // Catches an outdated page before VIES is asked. It is an early exit and not the guarantee,
  // because the row can still change after this transaction ends.
  if (partner->member.updated_at != decision.updated_at) throw http::ApiError(http::ErrorKind::conflict, kStalePartner);
  return std::move(*partner);
}

// The rows are read in a read transaction (on SQLite beside the writer); the reply is written as
// text after it, so a long list holds its view of the database only for its query. The text is
// kept until a change of what it shows moves the list's revision on: until then a read costs two
// counters.
http::Response list_partners(Desk& desk, const FunctionRequest& request) {
  std::shared_ptr<const std::string> body;
  std::vector<db::Row> rows;
  PartnerListRevision revision;
  desk.context->database.read_transaction([&](db::Connection& c) {
    require_admin(c, request);
    revision = partner_list_revision(c);
    // On a hit the lambda ends with body set and rows empty, and the writing below is skipped. The
    // administrator check stands before the lookup, so cached text is held to the same rule as a
    // fresh read.
    if ((body = desk.list.find(revision))) return;
    rows = list_partner_rows(c);
  });
  if (!body) {
    body = std::make_shared<const std::string>(partners_reply_text(rows));
    // Two requests that miss together both write the text; store then keeps one, and each still
    // answers with its own body.
    desk.list.store(revision, body);
  }
  return http::Response::text(200, "application/json", *body);
}

// The administrator's decision on one partner: approval (with its tax mode,
// demo and e-mail) or suspension. The reply of PUT /partners.
nlohmann::json decide(Desk& desk, const Decision& decision) {
  auto& context = *desk.context;
  auto partner = current_partner(context, decision);
  const bool approval = decision.status == kStatusActive;
  std::optional<std::string> tax_mode;
  if (approval) tax_mode = tax_mode_for(context, partner);

  nlohmann::json reply{{"status", decision.status}};
  std::optional<std::string> mail_id;
  const auto now = std::chrono::system_clock::now();
  // The status, the demo and the queued message share this transaction. The conflict is thrown
  // before the other two are tried, so an outdated decision opens no demo and queues no e-mail.
  context.database.transaction([&](db::Connection& c) {
    const auto stamp = db::time_text(now);
    // The row may have changed while VIES answered: the stamp check settles it.
    if (!update_partner_status(c, decision.id, decision.status, tax_mode, decision.updated_at, stamp)) {
      throw http::ApiError(http::ErrorKind::conflict, kStalePartner);
    }
    // The copy is brought in line with the updated row, so the reply can show the new state
    // without a second read.
    partner.member.status = decision.status;
    partner.member.updated_at = stamp;
    // A suspension stops here, and its reply has no tax_mode, demo or email member.
    if (!approval) return;
    partner.member.tax_mode = tax_mode;
    reply["tax_mode"] = *tax_mode;
    std::string demo = "failed";
    try {
      // The savepoint confines a database error to the demo: its partial writes are undone and the
      // approval goes on with demo "failed". Other exception types are not caught and end the
      // whole transaction.
      c.savepoint([&] {
        demo = product::open_demo(c, decision.id, now) == product::DemoOutcome::created ? "created" : "existing";
      });
    } catch (const db::DatabaseError& error) {
      std::fprintf(stderr, "partner %s: demo not opened: %s\n", decision.id.c_str(), error.what());
    }
    reply["demo"] = {{"status", demo}};
    try {
      // Comes after the demo step because the message is told whether a demo was created. If
      // queuing throws, mail_id stays empty and the reply's email becomes "failed", while the
      // approval stands.
      mail_id = context.outbox.enqueue(
          c, mail::approval_mail(partner.account_email, partner.member.language,
                                 partner.member.profile.value("legal_name", std::string()), demo == "created",
                                 context.site_url + kWorkspacePath));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "partner %s: approval e-mail not queued: %s\n", decision.id.c_str(), error.what());
    }
  });
  // Must stay outside the transaction: the wait can last up to kMaxApprovalMailWait, and the
  // outbox row can be seen as sent only once it is committed.
  if (approval) reply["email"] = approval_mail_status(context.database, desk.settings, mail_id);
  // The new stamp goes back to the page, which needs it for the next decision on this partner.
  reply["updated_at"] = partner.member.updated_at;
  reply["partner"] = partner_json(partner);
  return reply;
}

http::Response decide_route(Desk& desk, const FunctionRequest& request) {
  require_admin(*desk.context, request);
  // The body is parsed after the check above, so a caller who is not an administrator gets the
  // forbidden error whatever the body holds.
  return functions::function_json(200, decide(desk, decision_of(request.json)));
}

struct CreditLimitChange {
  std::string id;
  std::int64_t cents = 0;
};

CreditLimitChange credit_limit_of(const nlohmann::json& body) {
  auto id = body.is_object() ? bounded_text(body, "id", kMaxPartnerIdLength) : std::nullopt;
  if (!id) throw http::ApiError(http::ErrorKind::bad_request, kInvalidPartnerUpdate);
  const auto value = body.value("credit_limit_cents", nlohmann::json());
  // 7.5 cents or "300000" are not amounts: only whole numbers of cents.
  if (!value.is_number_integer()) throw http::ApiError(http::ErrorKind::bad_request, kInvalidCreditLimit);
  // A huge unsigned value is replaced before it is narrowed to int64: 18446744073709551615 becomes
  // 100000001 and fails the range check below. 300000 passes unchanged, and -1 is signed and fails
  // the minimum.
  const auto cents = value.is_number_unsigned() && value.get<std::uint64_t>() > kMaxCreditLimitCents
                         ? kMaxCreditLimitCents + 1
                         : value.get<std::int64_t>();
  if (cents < kMinCreditLimitCents || cents > kMaxCreditLimitCents) {
    throw http::ApiError(http::ErrorKind::bad_request, kInvalidCreditLimit);
  }
  return {std::move(*id), cents};
}

void set_credit_limit(db::Connection& c, const CreditLimitChange& change) {
  if (!update_credit_limit(c, change.id, change.cents)) {
    throw http::ApiError(http::ErrorKind::not_found, kInvalidPartnerUpdate);
  }
}

http::Response credit_limit_route(ResellerContext& context, const FunctionRequest& request) {
  std::int64_t limit = 0;
  // The check and the write share one transaction, since no outside service is asked in between.
  // limit is set last, for the reply.
  context.database.transaction([&](db::Connection& c) {
    require_admin(c, request);
    const auto change = credit_limit_of(request.json);
    set_credit_limit(c, change);
    limit = change.cents;
  });
  return functions::function_json(200, {{"credit_limit_cents", limit}});
}

}  // namespace

void add_partner_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context) {
  // Settings are read once, at registration. A malformed one throws here, before any of these
  // routes is added, and a later change of the environment has no effect on this desk.
  auto desk = std::make_shared<Desk>(context, partner_settings_from(context->environment));
  service.route("GET", "/partners", [desk](const FunctionRequest& r, const http::RouteMatch&) {
    return list_partners(*desk, r);
  });
  service.route("PUT", "/partners",
                [desk](const FunctionRequest& r, const http::RouteMatch&) { return decide_route(*desk, r); });
  service.route("PUT", "/partners/credit", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return credit_limit_route(*context, r);
  });
}

}  // namespace calvora::reseller
