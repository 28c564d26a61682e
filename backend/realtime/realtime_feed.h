// /realtime/v1/websocket: accepts the WebSocket upgrade (apikey and vsn
// checked), starts one RealtimeSession per connection, and fans committed
// row changes out to the sessions whose channels may receive them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "backend/auth/api_keys.h"
#include "backend/auth/verified_user.h"
#include "backend/http/websocket_upgrade.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/row_access.h"

namespace calvora::realtime {

inline constexpr const char* kRealtimeWebSocketPath = "/realtime/v1/websocket";

class RealtimeSession;

// Signature, expiry and a live session; none for anything else.
using TokenVerifier = std::function<std::optional<auth::VerifiedUser>(std::string_view token)>;

class RealtimeFeed : public std::enable_shared_from_this<RealtimeFeed> {
 public:
  // The policy outlives the feed (the service container holds both).
  static std::shared_ptr<RealtimeFeed> create(ChangeBus& bus, const auth::ApiKeys& keys, TokenVerifier verify,
                                              const RowPolicy& policy);
  ~RealtimeFeed();
  RealtimeFeed(const RealtimeFeed&) = delete;
  RealtimeFeed& operator=(const RealtimeFeed&) = delete;

  // For http::Server::add_websocket_upgrade.
  http::WebSocketUpgrade upgrade_hook();

  // Sessions register each channel joined by a verified user, so that a
  // change is offered only to the sessions that could receive it.
  std::uint64_t watch(std::weak_ptr<RealtimeSession> session, const auth::VerifiedUser& user);
  void unwatch(std::uint64_t watch_id);

  std::optional<auth::VerifiedUser> verify(std::string_view token) const { return verify_(token); }
  bool may_receive(const auth::VerifiedUser& user, const RowChange& change) const {
    return policy_.may_receive(user, change);
  }

 private:
  RealtimeFeed(ChangeBus& bus, const auth::ApiKeys& keys, TokenVerifier verify, const RowPolicy& policy);
  void on_change(const std::shared_ptr<const RowChange>& change);
  void on_gap();

  struct Watch {
    std::weak_ptr<RealtimeSession> session;
    std::string user_id;
    bool admin = false;
  };

  ChangeBus& bus_;
  const auth::ApiKeys& keys_;
  TokenVerifier verify_;
  const RowPolicy& policy_;
  std::uint64_t bus_subscription_ = 0;
  std::uint64_t gap_subscription_ = 0;

  std::mutex mutex_;
  std::uint64_t next_watch_ = 1;
  std::unordered_map<std::uint64_t, Watch> watches_;
  std::unordered_map<std::string, std::unordered_set<std::uint64_t>> by_user_;
  std::unordered_set<std::uint64_t> admins_;
};

// The `data` object of a postgres_changes message, serialized once per change.
std::string change_data_json(const RowChange& change);

}  // namespace calvora::realtime
