// The change bus of a server process on PostgreSQL, one of several on the
// database. A writer's change is recorded in cv_realtime_changes and
// announced with NOTIFY inside the writing transaction, so the server sends
// it to every process's listening connection at commit, and never for a
// transaction rolled back. Each process delivers what its listener receives
// to its own subscribers, its own writes included.
//
// A notification carries the change itself, or only its id when that would
// pass NOTIFY's payload limit; the change is then read from the table. A
// listening connection that is lost is opened again, and what was committed
// meanwhile is read from the table and delivered (each change once); when
// that cannot be done (away longer than the replay window, or the rows gone),
// the gap listeners are told instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "backend/db/postgres_listener.h"
#include "backend/realtime/change_bus.h"

namespace calvora::realtime {

inline constexpr const char* kChangeChannel = "calvora_realtime";
// NOTIFY refuses a payload of this many bytes or more.
inline constexpr std::size_t kNotifyPayloadLimit = 8000;

// The change as stored and announced, and back; nullopt for text that is not one.
nlohmann::json change_to_json(const RowChange& change);
std::optional<RowChange> change_from_json(const nlohmann::json& json);

class PostgresChangeBus final : public ChangeBus {
 public:
  // Starts listening on a connection of its own (url as for open_postgres).
  // replay_window: how long a process may be away from its listening
  // connection and still close the gap.
  PostgresChangeBus(std::string url, std::chrono::milliseconds replay_window);
  ~PostgresChangeBus() override;

  void publish(RowChange change) override { local_.publish(std::move(change)); }
  void publish_committed(db::Connection& connection, RowChange change) override;
  std::uint64_t subscribe(Listener listener) override { return local_.subscribe(std::move(listener)); }
  void unsubscribe(std::uint64_t id) override { local_.unsubscribe(id); }
  std::uint64_t subscribe_gaps(GapListener listener) override { return local_.subscribe_gaps(std::move(listener)); }
  void unsubscribe_gaps(std::uint64_t id) override { local_.unsubscribe_gaps(id); }

 private:
  using Clock = std::chrono::steady_clock;
  // A moment the listener was known to be current: every transaction below
  // xmin had ended, so its notification had been sent.
  struct Horizon {
    std::string xmin;
    std::int64_t database_ms = 0;
    Clock::time_point at;
  };

  void run();
  void listen_until_lost();
  Horizon take_horizon();
  void close_gap();
  void receive(const std::string& payload);
  void deliver(std::int64_t id, RowChange change);
  void forget_old_deliveries();
  void prune_table();
  void pause(std::chrono::milliseconds duration);

  const std::chrono::milliseconds replay_window_;
  InProcessChangeBus local_;
  db::PostgresListener listener_;

  // The listening thread's own state.
  std::optional<Horizon> previous_;  // two pings back: the one a replay starts from
  std::optional<Horizon> latest_;
  std::unordered_set<std::int64_t> delivered_;
  std::deque<std::pair<Clock::time_point, std::int64_t>> delivery_order_;
  Clock::time_point next_prune_{};

  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace calvora::realtime
