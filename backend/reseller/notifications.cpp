/*
 * Writes a review-desk notification as a table row and hands the same event to the change bus from
 * within the caller's transaction. The row rule names administrators as the receivers of inserts
 * on that table.
 */
#include "backend/reseller/notifications.h"

#include "backend/db/timestamps.h"

namespace calvora::reseller {

namespace {

constexpr db::Query kInsertNotification{
    "reseller_insert_notification",
    "INSERT INTO cv_reseller_notifications (kind, payload, created_at) VALUES (?1, ?2, ?3) RETURNING id"};

}  // namespace

void add_notification_row_rules(realtime::RowPolicy& policy) {
  policy.administrators_receive(kNotificationsTable, "INSERT");
}

void record_notification(db::Connection& c, realtime::ChangeBus& changes, const std::string& kind,
                         const nlohmann::json& payload) {
  const auto created_at = db::now_text();
  const auto row = c.query_one(kInsertNotification, {kind, payload.dump(), created_at});
  // The row keeps the payload as dumped text while the published record nests it as JSON; both
  // carry the one created_at taken above.
  nlohmann::json record{{"id", row ? row->integer("id") : 0}, {"kind", kind}, {"payload", payload},
                        {"created_at", created_at}};
  realtime::publish_after_commit(c, changes, "public", kNotificationsTable, "INSERT", std::move(record));
}

}  // namespace calvora::reseller
