// The change bus: writers publish a row change after their transaction
// commits; the realtime feed subscribes. An interface, so that a PostgreSQL
// deployment can feed it from LISTEN/NOTIFY across several server processes.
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
  virtual ~ChangeBus() = default;

  // Delivers to every listener; the one payload is shared, never copied.
  virtual void publish(RowChange change) = 0;
  virtual std::uint64_t subscribe(Listener listener) = 0;
  virtual void unsubscribe(std::uint64_t id) = 0;
};

// Listeners are called on the publishing thread, outside the bus's lock.
class InProcessChangeBus final : public ChangeBus {
 public:
  void publish(RowChange change) override;
  std::uint64_t subscribe(Listener listener) override;
  void unsubscribe(std::uint64_t id) override;

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<const Listener>> listeners_;
};

// For writers: publishes when (and only if) the connection's transaction
// commits; the commit timestamp is taken then.
void publish_after_commit(db::Connection& connection, ChangeBus& bus, RowChange change);
void publish_after_commit(db::Connection& connection, ChangeBus& bus, std::string schema, std::string table,
                          std::string type, nlohmann::json record);

}  // namespace calvora::realtime
