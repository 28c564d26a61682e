// One realtime WebSocket connection for its whole life: Phoenix frames in,
// replies and deliveries out through a capped send queue. All state lives on
// the connection's own io_context, which runs on one thread, so everything
// posted to its executor is serialized like a strand.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "backend/auth/verified_user.h"
#include "backend/http/websocket_upgrade.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/phoenix_message.h"
#include "backend/realtime/postgres_binding.h"

namespace calvora::realtime {

class RealtimeFeed;

// The system message's text when changes may have been missed.
inline constexpr const char* kGapMessage = "Changes may have been missed: reload";

class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(boost::beast::tcp_stream stream, std::shared_ptr<RealtimeFeed> feed, FrameFormat format,
                  std::string apikey);
  ~RealtimeSession();

  void start(http::UpgradeRequest request);
  boost::asio::any_io_executor executor() { return ws_.get_executor(); }

  // On the session's executor: sends the change to each channel allowed and bound to it.
  void deliver(const std::shared_ptr<const RowChange>& change, const std::shared_ptr<const std::string>& data);
  // On the session's executor: tells each receiving channel that changes may
  // have been missed (kGapMessage), so that its client reads its rows again.
  void announce_gap();

 private:
  struct Channel {
    nlohmann::json join_ref;
    std::string name;   // the topic without "realtime:"
    std::string token;  // re-verified on every delivery: it may expire or its session end
    std::optional<auth::VerifiedUser> user;
    std::vector<PostgresBinding> bindings;
    std::uint64_t watch_id = 0;
  };

  void on_accept(boost::beast::error_code ec);
  void read();
  void on_read(boost::beast::error_code ec);
  void handle(const PhoenixMessage& message);
  void join(const PhoenixMessage& message);
  void update_token(Channel& channel, const PhoenixMessage& message);
  void set_user(Channel& channel, std::optional<auth::VerifiedUser> user);
  void send(const PhoenixMessage& message);
  void send_system(const PhoenixMessage& to, const Channel& channel, const char* status, const std::string& text);
  void enqueue(std::shared_ptr<const std::string> frame);
  void write_next();
  void close(boost::beast::websocket::close_code code, const char* reason);
  void finish();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  std::shared_ptr<RealtimeFeed> feed_;
  FrameFormat format_;
  std::string apikey_;  // the token of channels joined without one
  http::UpgradeRequest request_;  // kept until the handshake completes
  boost::beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool writing_ = false;
  bool closing_ = false;
  std::optional<boost::beast::websocket::close_reason> close_after_writes_;
  std::map<std::string, Channel> channels_;  // by topic
  std::int64_t next_binding_id_ = 1;
};

}  // namespace calvora::realtime
