/*
 * Carries row changes between server processes through a PostgreSQL table and NOTIFY. A writer
 * stores the change and announces it in its own transaction; a background thread in each process
 * listens, drops ids it has already delivered and publishes the rest on the local bus. That thread
 * also takes a horizon at every ping, a point from which missed changes can be read again. After a
 * lost connection it replays the table from such a point, or tells subscribers to reload when too
 * much time has passed.
 */
#include "backend/realtime/postgres_change_bus.h"

#include <unistd.h>

#include <cstdio>

#include "backend/db/timestamps.h"

namespace calvora::realtime {

namespace {

// A round trip on the listening connection this often (or four times a
// replay window, when shorter) keeps the horizon recent and finds a
// connection that died silently.
constexpr auto kLongestPingInterval = std::chrono::milliseconds(2000);
// A window of 4 seconds gives a ping every second; one of 20 seconds would give 5, which the
// longest interval cuts to 2.
constexpr int kPingsPerWindow = 4;
constexpr auto kFirstReconnectPause = std::chrono::milliseconds(100);
constexpr auto kLongestReconnectPause = std::chrono::seconds(2);
constexpr auto kLongestPruneInterval = std::chrono::seconds(30);
// Rows stay long enough for any replay the window allows (one starts from a
// horizon at most one window old and reaches one window further back for
// transactions already running then).
constexpr int kRowLifetimeInWindows = 3;

constexpr db::Query kRecordChange{"realtime_record_change",
                                  "INSERT INTO cv_realtime_changes (payload) VALUES (?1) RETURNING id"};
constexpr db::Query kNotify{"realtime_notify", "SELECT pg_notify(?1, ?2)"};
constexpr db::Query kReadChange{"realtime_read_change", "SELECT payload FROM cv_realtime_changes WHERE id = ?1"};
constexpr db::Query kHorizon{"realtime_horizon",
                             "SELECT pg_snapshot_xmin(pg_current_snapshot())::text AS xmin,"
                             " (extract(epoch FROM clock_timestamp()) * 1000)::bigint AS now_ms"};
// Transactions below the horizon's xmin had already ended when it was taken, so only later or then
// still running writers can have been missed. The created_ms bound limits how far back the search
// goes.
constexpr db::Query kChangesSince{"realtime_changes_since",
                                  "SELECT id, payload FROM cv_realtime_changes"
                                  " WHERE writer_xid >= ?1::xid8 AND created_ms >= ?2 ORDER BY id"};
constexpr db::Query kPrune{"realtime_prune",
                           "DELETE FROM cv_realtime_changes"
                           " WHERE created_ms < (extract(epoch FROM clock_timestamp()) * 1000)::bigint - ?1"};

std::string listener_name() { return "calvora-realtime-" + std::to_string(getpid()); }

}  // namespace

nlohmann::json change_to_json(const RowChange& change) {
  return {{"schema", change.schema},       {"table", change.table},
          {"type", change.type},           {"record", change.record},
          {"old_record", change.old_record}, {"commit_timestamp", change.commit_timestamp}};
}

std::optional<RowChange> change_from_json(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto text = [&json](const char* key) -> std::optional<std::string> {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  auto schema = text("schema");
  auto table = text("table");
  auto type = text("type");
  auto timestamp = text("commit_timestamp");
  // These four texts are required, while a missing record or old_record becomes null.
  if (!schema || !table || !type || !timestamp) return std::nullopt;
  return RowChange{std::move(*schema), std::move(*table), std::move(*type), json.value("record", nlohmann::json()),
                   json.value("old_record", nlohmann::json()), std::move(*timestamp)};
}

PostgresChangeBus::PostgresChangeBus(std::string url, std::chrono::milliseconds replay_window)
    : replay_window_(replay_window), listener_(std::move(url), kChangeChannel, listener_name()) {
  // The first connection is made here, so that a process serves only once it hears every change.
  listener_.connect();
  // Taken before the thread starts, so that even a connection lost before the first ping has a
  // point to replay from.
  latest_ = take_horizon();
  thread_ = std::thread([this] { run(); });
}

PostgresChangeBus::~PostgresChangeBus() {
  {
    // Holding the mutex keeps the flag from changing between pause's check and its wait, where the
    // notification would be lost.
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  // The condition variable wakes only pause; a thread waiting on the listener has to be
  // interrupted separately.
  listener_.interrupt();
  thread_.join();
}

void PostgresChangeBus::publish_committed(db::Connection& connection, RowChange change) {
  change.commit_timestamp = db::now_text();
  auto json = change_to_json(change);
  // The row commits or rolls back with the writer's own change. It must be written before json is
  // moved into the message below.
  const auto row = connection.query_one(kRecordChange, {json.dump()});
  const auto id = row ? row->integer("id") : 0;
  auto message = nlohmann::json{{"id", id}, {"change", std::move(json)}}.dump();
  // A change too large for a notification is announced by id alone, and receive reads it from the
  // table.
  if (message.size() >= kNotifyPayloadLimit) message = nlohmann::json{{"id", id}}.dump();
  // PostgreSQL holds a notification until the transaction commits and drops it on rollback, so no
  // after-commit callback is needed.
  connection.query(kNotify, {std::string(kChangeChannel), std::move(message)});
}

void PostgresChangeBus::run() {
  auto pause_length = kFirstReconnectPause;
  bool reported = false;
  while (!stopping_) {
    try {
      if (!listener_.connected()) {
        // Listening resumes before the replay, so a change committed in between arrives by at
        // least one way; delivered_ drops it if it comes by both.
        listener_.connect();
        close_gap();
        if (reported) std::fprintf(stderr, "realtime: listening to PostgreSQL again\n");
        reported = false;
        pause_length = kFirstReconnectPause;
      }
      listen_until_lost();
    } catch (const db::DatabaseError& error) {
      if (stopping_) break;
      // Only the first failure of an outage is printed, and the flag is cleared once listening
      // works again.
      if (!reported) std::fprintf(stderr, "realtime: %s; connecting again\n", error.what());
      reported = true;
      pause(pause_length);
      // The pauses run 100, 200, 400, 800 and 1600 ms, then stay at 2 seconds.
      pause_length = std::min<std::chrono::milliseconds>(pause_length * 2, kLongestReconnectPause);
    }
  }
}

void PostgresChangeBus::listen_until_lost() {
  const auto ping_interval = std::min(kLongestPingInterval, replay_window_ / kPingsPerWindow);
  auto next_ping = Clock::now() + ping_interval;
  while (!stopping_) {
    // This turns negative when handling payloads overran the ping time, hence the clamp to zero in
    // the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_ping - Clock::now());
    for (const auto& payload : listener_.wait(std::max(left, std::chrono::milliseconds(0)))) receive(payload);
    if (Clock::now() < next_ping) continue;
    // Fetched into a local first: if the query throws, both stored horizons stay as they were for
    // close_gap.
    auto horizon = take_horizon();
    // The older horizon is kept because changes from around the newest ping may not have been
    // received yet. With pings at 10 and 12 seconds and a loss at 13, the replay starts from 10.
    previous_ = std::exchange(latest_, std::move(horizon));
    forget_old_deliveries();
    if (Clock::now() >= next_prune_) prune_table();
    next_ping = Clock::now() + ping_interval;
  }
}

PostgresChangeBus::Horizon PostgresChangeBus::take_horizon() {
  const auto row = listener_.connection().query_one(kHorizon);
  if (!row) throw db::DatabaseError(db::DatabaseError::Kind::other, "realtime_horizon: no row");
  // Two clocks are kept on purpose: now_ms is compared with created_ms in the database, the local
  // time only with this process's clock.
  return {row->text("xmin"), row->integer("now_ms"), Clock::now()};
}

void PostgresChangeBus::close_gap() {
  const auto& from = previous_ ? previous_ : latest_;
  // The age is measured from the horizon and not from the moment of the loss, so time spent
  // reconnecting counts too.
  if (!from || Clock::now() - from->at > replay_window_) {
    std::fprintf(stderr, "realtime: away from PostgreSQL too long to replay the changes missed; subscribers reload\n");
    local_.announce_gap();
  } else {
    // With a window of 10000 ms and a horizon at 50000, rows created from 40000 on are considered,
    // which covers transactions that wrote before the horizon and committed after it.
    const auto rows = listener_.connection().query(
        kChangesSince, {from->xmin, from->database_ms - static_cast<std::int64_t>(replay_window_.count())});
    for (const auto& row : rows) {
      const auto id = row.integer("id");
      if (delivered_.contains(id)) continue;
      const auto json = nlohmann::json::parse(row.text("payload"), nullptr, false);
      if (auto change = change_from_json(json)) deliver(id, std::move(*change));
    }
  }
  // Replayed or not, what follows starts from now.
  previous_.reset();
  latest_ = take_horizon();
}

void PostgresChangeBus::receive(const std::string& payload) {
  const auto message = nlohmann::json::parse(payload, nullptr, false);
  const auto id_field = message.is_object() ? message.find("id") : message.end();
  if (id_field == message.end() || !id_field->is_number_integer()) {
    std::fprintf(stderr, "realtime: ignored a notification that is not a change\n");
    return;
  }
  const auto id = id_field->get<std::int64_t>();
  // The replay may already have delivered this change while its notification was waiting.
  if (delivered_.contains(id)) return;
  std::optional<RowChange> change;
  if (const auto inline_change = message.find("change"); inline_change != message.end()) {
    change = change_from_json(*inline_change);
  } else if (const auto row = listener_.connection().query_one(kReadChange, {id})) {
    change = change_from_json(nlohmann::json::parse(row->text("payload"), nullptr, false));
  } else {
    std::fprintf(stderr, "realtime: change %lld was announced but is gone; subscribers reload\n",
                 static_cast<long long>(id));
    // The content can no longer be recovered, so subscribers are told to read the rows again.
    local_.announce_gap();
    return;
  }
  if (!change) {
    std::fprintf(stderr, "realtime: ignored change %lld, which is not readable\n", static_cast<long long>(id));
    return;
  }
  deliver(id, std::move(*change));
}

void PostgresChangeBus::deliver(std::int64_t id, RowChange change) {
  // Recorded before publishing, and in both containers: the set answers lookups, the queue keeps
  // the order in which ids expire.
  delivered_.insert(id);
  delivery_order_.emplace_back(Clock::now(), id);
  local_.publish(std::move(change));
}

// A replay reaches back at most two windows: deliveries older than that cannot come again.
void PostgresChangeBus::forget_old_deliveries() {
  const auto oldest = Clock::now() - 2 * replay_window_;
  // Entries are appended as they are delivered, so the oldest is in front and the loop can stop at
  // the first recent one.
  while (!delivery_order_.empty() && delivery_order_.front().first < oldest) {
    delivered_.erase(delivery_order_.front().second);
    delivery_order_.pop_front();
  }
}

void PostgresChangeBus::prune_table() {
  // A window of 60 seconds keeps rows for 180 and prunes every 30; a window of 10 keeps them for
  // 30 and prunes every 10.
  const auto lifetime = kRowLifetimeInWindows * replay_window_;
  listener_.connection().execute(kPrune, {static_cast<std::int64_t>(lifetime.count())});
  next_prune_ = Clock::now() + std::min<std::chrono::milliseconds>(replay_window_, kLongestPruneInterval);
}

void PostgresChangeBus::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(stop_mutex_);
  // The predicate ends the wait at once when stopping, even if the flag was set before the wait
  // began.
  stop_signal_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

}  // namespace calvora::realtime
