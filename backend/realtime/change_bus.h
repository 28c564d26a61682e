// The change bus: writers hand it a row change inside their transaction, and
// it reaches the listeners once (and only if) that transaction commits; the
// realtime feed subscribes. In one process the bus is in memory; on
// PostgreSQL every server process's bus is fed by LISTEN/NOTIFY
// (postgres_change_bus.h), so that a change written through one reaches the
// subscribers of all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/db/database.h"

namespace calvora::realtime {

struct RowChange {
  std::string schema;  // "public"
  std::string table;   // "cv_reseller_sales"
  std::string type;    // "INSERT", "UPDATE" or "DELETE"
  nlohmann::json record;      // the row after the change (null for DELETE)
  nlohmann::json old_record;  // the row before (null for INSERT)
  std::string commit_timestamp;  // ISO 8601
};

class ChangeBus {
 public:
  using Listener = std::function<void(const std::shared_ptr<const RowChange>&)>;
  // Told that changes may have been missed (the bus could not close a gap):
  // whoever shows the rows reads them again.
  using GapListener = std::function<void()>;
  virtual ~ChangeBus() = default;

  // Delivers to this process's listeners now; the one payload is shared, never copied.
  virtual void publish(RowChange change) = 0;
  // For writers: delivers once the connection's transaction commits, nothing
  // if it rolls back.
  virtual void publish_committed(db::Connection& connection, RowChange change) = 0;
  virtual std::uint64_t subscribe(Listener listener) = 0;
  virtual void unsubscribe(std::uint64_t id) = 0;
  virtual std::uint64_t subscribe_gaps(GapListener listener) = 0;
  virtual void unsubscribe_gaps(std::uint64_t id) = 0;
};

// One process: publish_committed publishes from the connection's after-commit
// callbacks. Listeners are called on the publishing thread, outside the
// bus's lock.
class InProcessChangeBus final : public ChangeBus {
 public:
  void publish(RowChange change) override;
  void publish_committed(db::Connection& connection, RowChange change) override;
  std::uint64_t subscribe(Listener listener) override;
  void unsubscribe(std::uint64_t id) override;
  std::uint64_t subscribe_gaps(GapListener listener) override;
  void unsubscribe_gaps(std::uint64_t id) override;
  // Calls every gap listener.
  void announce_gap();

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<const Listener>> listeners_;
  std::map<std::uint64_t, std::shared_ptr<const GapListener>> gap_listeners_;
};

// For writers: bus.publish_committed, the commit timestamp taken at commit
// in one process, at the write on PostgreSQL.
void publish_after_commit(db::Connection& connection, ChangeBus& bus, RowChange change);
void publish_after_commit(db::Connection& connection, ChangeBus& bus, std::string schema, std::string table,
                          std::string type, nlohmann::json record);

}  // namespace calvora::realtime
