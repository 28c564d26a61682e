/*
 * Gives administrators a view of recent notifications and of mail that has not been sent, and lets
 * them put failed mail back in the queue. Both handlers check for an administrator first, inside
 * the transaction that does the work, and both finish with the same list of unsent mail.
 * Requeueing changes mail_outbox directly and then tells the outbox about it.
 */
#include "backend/reseller/notification_routes.h"

#include "backend/http/api_error.h"
#include "backend/reseller/access.h"
#include "backend/http/json_reader.h"

namespace calvora::reseller {

namespace {

// The id breaks ties between equal timestamps, so the order stays stable and the newest row comes
// first.
constexpr db::Query kLatestNotifications{
    "reseller_latest_notifications",
    "SELECT id, kind, payload, created_at FROM cv_reseller_notifications ORDER BY created_at DESC, id DESC LIMIT ?1"};
// Covers both waiting and failed messages. Oldest first, so when the limit cuts the list it is the
// newest that are left out.
constexpr db::Query kUndeliveredMail{
    "reseller_undelivered_mail",
    "SELECT id, recipient, subject, status, attempts, created_at FROM mail_outbox WHERE status <> 'sent'"
    " ORDER BY created_at LIMIT ?1"};
// Messages that gave up are put back in the queue with a fresh set of attempts.
constexpr db::Query kRequeueFailedMail{"reseller_requeue_failed_mail",
                                       "UPDATE mail_outbox SET status = 'pending', attempts = 0 WHERE status = 'failed'"};

using functions::FunctionRequest;

void require_admin(db::Connection& c, const FunctionRequest& request) {
  // signed_in_caller throws 401 for a caller without a valid sign-in, so the 403 is for signed-in
  // users who aren't administrators. Call it before reading or changing anything.
  if (!signed_in_caller(c, request).user.is_admin) throw http::ApiError(http::ErrorKind::forbidden, kAdminRequired);
}

nlohmann::json pending_emails(db::Connection& c) {
  auto list = nlohmann::json::array();
  for (const auto& row : c.query(kUndeliveredMail, {kPendingEmailListLimit})) {
    list.push_back({{"id", row.text("id")}, {"recipient", row.text("recipient")}, {"subject", row.text("subject")},
                    {"status", row.text("status")}, {"attempts", row.integer("attempts")},
                    {"created_at", row.text("created_at")}});
  }
  return list;
}

http::Response list_notifications(ResellerContext& context, const FunctionRequest& request) {
  nlohmann::json reply;
  context.database.read_transaction([&](db::Connection& c) {
    require_admin(c, request);
    auto notifications = nlohmann::json::array();
    for (const auto& row : c.query(kLatestNotifications, {kNotificationPageSize})) {
      auto payload = http::read_json(row.text("payload"));
      notifications.push_back({{"id", row.integer("id")}, {"kind", row.text("kind")},
                               {"payload", payload.is_object() ? payload : nlohmann::json::object()},
                               {"created_at", row.text("created_at")}});
    }
    reply = {{"notifications", std::move(notifications)}, {"pending_emails", pending_emails(c)}};
  });
  return functions::function_json(200, reply);
}

http::Response retry_notifications(ResellerContext& context, const FunctionRequest& request) {
  nlohmann::json reply;
  context.database.transaction([&](db::Connection& c) {
    require_admin(c, request);
    // The result is the number of rows changed. With no failed mail it is 0: nothing is announced
    // and the reply is still a 200.
    const auto requeued = c.execute(kRequeueFailedMail);
    // Sent now, not at the delivery's next round.
    if (requeued > 0) context.outbox.announce_requeued(c);
    // Read after the update on the same connection, so messages just requeued appear as pending
    // with 0 attempts.
    reply = {{"requeued", requeued}, {"pending_emails", pending_emails(c)}};
  });
  return functions::function_json(200, reply);
}

}  // namespace

void add_notification_routes(functions::FunctionService& service, std::shared_ptr<ResellerContext> context) {
  service.route("GET", "/notifications", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return list_notifications(*context, r);
  });
  service.route("POST", "/notifications/retry", [context](const FunctionRequest& r, const http::RouteMatch&) {
    return retry_notifications(*context, r);
  });
}

}  // namespace calvora::reseller
