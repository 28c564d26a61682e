/*
 * Hands row changes and gap notices to in-process listeners on the thread that publishes. Writers
 * go through publish_committed, which defers publish to the connection's after-commit callbacks.
 * One mutex guards both listener maps and the id counter, and it is released before a listener
 * runs.
 */
#include "backend/realtime/change_bus.h"

#include <vector>

#include "backend/db/timestamps.h"

namespace calvora::realtime {

void InProcessChangeBus::publish(RowChange change) {
  if (change.commit_timestamp.empty()) change.commit_timestamp = db::now_text();
  const auto payload = std::make_shared<const RowChange>(std::move(change));
  std::vector<std::shared_ptr<const Listener>> snapshot;
  {
    // Copying the shared pointers under the lock lets a listener subscribe or unsubscribe without
    // deadlock. A listener removed after the copy can still be called once more, and the pointer
    // keeps it alive for that.
    std::lock_guard lock(mutex_);
    snapshot.reserve(listeners_.size());
    for (const auto& [id, listener] : listeners_) snapshot.push_back(listener);
  }
  for (const auto& listener : snapshot) (*listener)(payload);
}

std::uint64_t InProcessChangeBus::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  // Both kinds of subscription draw on this counter, so an id is unique across the two maps.
  const auto id = next_id_++;
  listeners_[id] = std::make_shared<const Listener>(std::move(listener));
  return id;
}

void InProcessChangeBus::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void InProcessChangeBus::publish_committed(db::Connection& connection, RowChange change) {
  // The callback holds a bare this, so the bus must outlive transactions still waiting to commit.
  connection.after_commit([this, change = std::move(change)]() mutable {
    change.commit_timestamp = db::now_text();
    publish(std::move(change));
  });
}

std::uint64_t InProcessChangeBus::subscribe_gaps(GapListener listener) {
  std::lock_guard lock(mutex_);
  const auto id = next_id_++;
  gap_listeners_[id] = std::make_shared<const GapListener>(std::move(listener));
  return id;
}

void InProcessChangeBus::unsubscribe_gaps(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  gap_listeners_.erase(id);
}

void InProcessChangeBus::announce_gap() {
  std::vector<std::shared_ptr<const GapListener>> snapshot;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : gap_listeners_) snapshot.push_back(listener);
  }
  for (const auto& listener : snapshot) (*listener)();
}

void publish_after_commit(db::Connection& connection, ChangeBus& bus, RowChange change) {
  bus.publish_committed(connection, std::move(change));
}

void publish_after_commit(db::Connection& connection, ChangeBus& bus, std::string schema, std::string table,
                          std::string type, nlohmann::json record) {
  // The old row is null here, so a DELETE meant to match column filters needs the other overload.
  publish_after_commit(connection, bus,
                       RowChange{std::move(schema), std::move(table), std::move(type), std::move(record), nullptr, {}});
}

}  // namespace calvora::realtime
