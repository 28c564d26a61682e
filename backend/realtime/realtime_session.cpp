/*
 * Speaks the Phoenix channel protocol over one WebSocket: a read loop decodes and dispatches
 * messages, while replies and row changes leave through one queue, a single write at a time.
 * join() builds a channel and verifies its token, and set_user() registers the resulting user with
 * the feed, which is what makes the feed post changes to deliver(). Each pending operation holds a
 * shared pointer to the session, so the session lives as long as one is outstanding. Once closing_
 * is set no new frame is queued, and finish() gives up the channels and their watches.
 */
#include "backend/realtime/realtime_session.h"

#include <algorithm>
#include <cstdio>

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "backend/http/limits.h"
#include "backend/realtime/realtime_feed.h"
#include "backend/realtime/realtime_limits.h"

namespace calvora::realtime {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

constexpr std::string_view kTopicPrefix = "realtime:";
constexpr std::string_view kPhoenixTopic = "phoenix";

// Counts the separators of header, payload and signature: "a.b.c" passes, "a.b" does not. It only
// chooses which status message is sent; access rests on the feed's verify().
bool looks_like_jwt(const std::string& token) { return std::count(token.begin(), token.end(), '.') == 2; }

}  // namespace

RealtimeSession::RealtimeSession(beast::tcp_stream stream, std::shared_ptr<RealtimeFeed> feed, FrameFormat format,
                                 std::string apikey)
    : ws_(std::move(stream)), feed_(std::move(feed)), format_(format), apikey_(std::move(apikey)) {}

// Releases the watches of a session that goes away without finish(); after finish() the map is
// empty and nothing is left to do.
RealtimeSession::~RealtimeSession() {
  for (const auto& [topic, channel] : channels_) {
    if (channel.watch_id) feed_->unwatch(channel.watch_id);
  }
}

void RealtimeSession::start(http::UpgradeRequest request) {
  request_ = std::move(request);
  // Deliveries are small frames that must leave at once, not wait for an ACK.
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().set_option(net::ip::tcp::no_delay(true), ignored);
  // The last value turns keep-alive pings off, so a connection stays open only while its peer
  // sends something within the idle timeout, such as a heartbeat.
  ws_.set_option(websocket::stream_base::timeout{kWebSocketHandshakeTimeout, http::kWebSocketIdleTimeout, false});
  ws_.read_message_max(http::kMaxWebSocketMessageBytes);
  ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void RealtimeSession::on_accept(beast::error_code ec) {
  request_ = {};
  // No further operation is started after a failed handshake, so the session is freed once this
  // handler lets go of it.
  if (ec) return finish();
  read();
}

void RealtimeSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void RealtimeSession::on_read(beast::error_code ec) {
  // Oversized messages end here too: Beast has already sent close 1009.
  if (ec) return finish();
  if (closing_) return read();  // draining until the peer's close arrives
  if (!ws_.got_text()) {
    buffer_.clear();
    close(websocket::close_code::unknown_data, "binary frames are not accepted");
    return read();
  }
  const auto text = beast::buffers_to_string(buffer_.data());
  buffer_.clear();
  // clear() keeps the allocation, so without this each connection would hold memory for its
  // largest message. A capacity of exactly 4096 bytes is kept.
  if (buffer_.capacity() > kKeptReadBufferBytes) buffer_.shrink_to_fit();
  const auto message = decode_message(text, format_);
  if (!message) {
    close(websocket::close_code::bad_payload, "malformed Phoenix message");
    return read();
  }
  handle(*message);
  // The next read starts only after the message is handled, so messages take effect in the order
  // received and two reads are never pending together.
  read();
}

// A join is dispatched before the channel lookup because its topic need not exist yet; other
// events need a joined topic. Errors are answered only when the message carries a ref, since
// without one the client could not match the reply.
void RealtimeSession::handle(const PhoenixMessage& message) {
  if (message.topic == kPhoenixTopic) {
    if (message.event == "heartbeat") return send(reply_ok(message));
    if (!message.ref.is_null()) send(reply_error(message, "unknown event"));
    return;
  }
  if (message.event == "phx_join") return join(message);
  const auto channel = channels_.find(message.topic);
  if (channel == channels_.end()) {
    if (!message.ref.is_null()) send(reply_error(message, "unmatched topic"));
    return;
  }
  if (message.event == "access_token") return update_token(channel->second, message);
  if (message.event == "phx_leave") {
    // Must come before the erase, which would lose the watch id and leave the feed offering
    // changes for a channel that is gone.
    set_user(channel->second, std::nullopt);
    channels_.erase(channel);
    return send(reply_ok(message));
  }
  // Broadcast and presence are not offered by this server.
  if (!message.ref.is_null()) send(reply_error(message, "unsupported event"));
}

// All checks run before the earlier join of the topic is touched, so a refused rejoin leaves the
// existing channel working.
void RealtimeSession::join(const PhoenixMessage& message) {
  if (!message.topic.starts_with(kTopicPrefix)) return send(reply_error(message, "Unknown topic"));
  const auto existing = channels_.find(message.topic);
  // A rejoin adds no channel and is exempt: with 100 channels open, joining one of them again
  // passes, while a new topic is refused.
  if (existing == channels_.end() && channels_.size() >= kMaxChannelsPerConnection) {
    return send(reply_error(message, "Too many channels on one connection"));
  }
  const auto config = message.payload.value("config", nlohmann::json::object());
  // A missing config or list counts as an empty list and is accepted. A config that is not an
  // object becomes null here and fails the array check below.
  const auto requested = config.is_object() ? config.value("postgres_changes", nlohmann::json::array()) : nlohmann::json();
  if (!requested.is_array()) return send(reply_error(message, "config.postgres_changes must be a list"));
  if (requested.size() > kMaxBindingsPerChannel) return send(reply_error(message, "Too many postgres_changes bindings"));

  Channel channel;
  channel.join_ref = message.join_ref;
  channel.name = message.topic.substr(kTopicPrefix.size());
  auto echoes = nlohmann::json::array();
  for (const auto& requested_binding : requested) {
    // Binding ids come from one counter for the connection, so they are unique across its
    // channels. Two bindings in the first join take 1 and 2, and the next join starts at 3, even
    // if the first was refused at its second binding.
    auto parsed = parse_binding(requested_binding, next_binding_id_++);
    if (!parsed.binding) return send(reply_error(message, parsed.error));
    echoes.push_back(parsed.binding->echo);
    channel.bindings.push_back(std::move(*parsed.binding));
  }
  const auto token = message.payload.find("access_token");
  channel.token = token != message.payload.end() && token->is_string() ? token->get<std::string>() : apikey_;

  // A rejoin replaces the earlier join of the topic.
  if (existing != channels_.end()) {
    set_user(existing->second, std::nullopt);
    channels_.erase(existing);
  }
  // Stored before set_user() runs, so that the watch id is written to the channel that leave,
  // finish() and the destructor will look at.
  auto& joined = channels_.emplace(message.topic, std::move(channel)).first->second;
  set_user(joined, feed_->verify(joined.token));
  send(reply_ok(message, {{"postgres_changes", std::move(echoes)}}));
  if (joined.bindings.empty()) return;
  if (!joined.user && looks_like_jwt(joined.token)) {
    send_system(message, joined, "error", "Invalid or expired access token: no changes will be delivered");
  } else {
    send_system(message, joined, "ok", "Subscribed to PostgreSQL");
  }
}

// Bindings stay as joined; only the token and its user change. A missing or non-string token falls
// back to the connection's API key, and a successful update sends nothing back.
void RealtimeSession::update_token(Channel& channel, const PhoenixMessage& message) {
  const auto token = message.payload.find("access_token");
  channel.token = token != message.payload.end() && token->is_string() ? token->get<std::string>() : apikey_;
  set_user(channel, feed_->verify(channel.token));
  // Signing out sends the API key, which is no error; a bad JWT is reported.
  if (!channel.user && looks_like_jwt(channel.token)) {
    send_system(message, channel, "error", "Invalid or expired access token: no changes will be delivered");
  }
}

// Keeps the user and the watch together: watch_id is nonzero only while the channel has both a
// user and bindings, so bindings must be filled in first. The old watch goes first because the
// feed indexes it by the former user. The feed gets a weak pointer, since the session already owns
// a reference to the feed and a strong one back would form a cycle.
void RealtimeSession::set_user(Channel& channel, std::optional<auth::VerifiedUser> user) {
  if (channel.watch_id) feed_->unwatch(channel.watch_id);
  channel.watch_id = 0;
  channel.user = std::move(user);
  if (channel.user && !channel.bindings.empty()) channel.watch_id = feed_->watch(weak_from_this(), *channel.user);
}

// The feed offers a change to the session as a whole, but its channels may belong to different
// users, so each channel is checked here with its own token, user and bindings.
void RealtimeSession::deliver(const std::shared_ptr<const RowChange>& change,
                              const std::shared_ptr<const std::string>& data) {
  if (closing_) return;
  for (auto& [topic, channel] : channels_) {
    if (!channel.user) continue;
    auto current = feed_->verify(channel.token);
    if (!current) {
      // Drops the watch as well, so the feed stops offering changes for this channel until a new
      // token or a rejoin gives it a user again.
      set_user(channel, std::nullopt);
      continue;
    }
    if (!feed_->may_receive(*current, *change)) continue;
    // One frame serves all matching bindings of a channel: if bindings 1 and 2 both match, the
    // client gets a single message with ids [1,2].
    auto ids = nlohmann::json::array();
    for (const auto& binding : channel.bindings) {
      if (binding_matches(binding, *change)) ids.push_back(binding.id);
    }
    if (ids.empty()) continue;
    // Only the envelope is built per channel; the row data is shared.
    std::string frame;
    // 96 bytes fit the longer, object form: 91 of fixed text, 2 quotes around the topic and 3 for
    // ids such as [1]. Longer ids or escaped characters only cost a reallocation.
    frame.reserve(data->size() + topic.size() + 96);
    // The topic is text chosen by the client, so it is escaped before being joined into the
    // hand-built frame.
    const auto topic_json = nlohmann::json(topic).dump();
    if (format_ == FrameFormat::array) {
      frame += "[null,null,";
      frame += topic_json;
      frame += ",\"postgres_changes\",{\"ids\":";
      frame += ids.dump();
      frame += ",\"data\":";
      frame += *data;
      frame += "}]";
    } else {
      frame += "{\"join_ref\":null,\"ref\":null,\"topic\":";
      frame += topic_json;
      frame += ",\"event\":\"postgres_changes\",\"payload\":{\"ids\":";
      frame += ids.dump();
      frame += ",\"data\":";
      frame += *data;
      frame += "}}";
    }
    enqueue(std::make_shared<const std::string>(std::move(frame)));
  }
}

void RealtimeSession::send(const PhoenixMessage& message) {
  enqueue(std::make_shared<const std::string>(encode_message(message, format_)));
}

void RealtimeSession::announce_gap() {
  if (closing_) return;
  for (const auto& [topic, channel] : channels_) {
    // The same condition under which set_user() registers a watch, so channels that receive no
    // changes are not told of a gap.
    if (!channel.user || channel.bindings.empty()) continue;
    send({channel.join_ref, nullptr, topic, "system",
          {{"message", kGapMessage}, {"status", "error"}, {"extension", "postgres_changes"}, {"channel", channel.name}}});
  }
}

void RealtimeSession::send_system(const PhoenixMessage& to, const Channel& channel, const char* status,
                                  const std::string& text) {
  send({to.join_ref, nullptr, to.topic, "system",
        {{"message", text}, {"status", status}, {"extension", "postgres_changes"}, {"channel", channel.name}}});
}

void RealtimeSession::enqueue(std::shared_ptr<const std::string> frame) {
  if (closing_) return;
  // The frame being written stays at the front until its write completes, so it counts towards the
  // limit too.
  if (queue_.size() >= http::kMaxWebSocketQueuedMessages) {
    // A reader this far behind would make the server hold its backlog.
    std::fprintf(stderr, "realtime: closing a connection whose send queue is full\n");
    closing_ = true;
    queue_.clear();
    beast::error_code ignored;
    // No close frame is sent. The pending or next read fails on the closed socket, and on_read()
    // then calls finish(), which releases the watches.
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  queue_.push_back(std::move(frame));
  // A WebSocket stream allows one write at a time; when one is running, its handler goes on with
  // this frame.
  if (!writing_) write_next();
}

void RealtimeSession::write_next() {
  if (queue_.empty()) {
    if (close_after_writes_) {
      const auto reason = *close_after_writes_;
      // Cleared before the close starts, so a later call with an empty queue does not start a
      // second one.
      close_after_writes_.reset();
      ws_.async_close(reason, [self = shared_from_this()](beast::error_code) { self->finish(); });
    }
    return;
  }
  writing_ = true;
  ws_.text(true);
  ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    if (ec) return self->finish();
    if (!self->queue_.empty()) self->queue_.pop_front();
    self->write_next();
  });
}

void RealtimeSession::close(websocket::close_code code, const char* reason) {
  if (closing_) return;
  closing_ = true;
  // Replies already queued still go out, then the close frame.
  close_after_writes_ = websocket::close_reason(code, reason);
  // With no write running, this call sends the close itself; otherwise the running write's handler
  // reaches it once the queue is empty.
  if (!writing_) write_next();
}

// Can run more than once, for instance after a failed read and again after a failed write; the
// later run finds no channels left. The socket itself is closed when the last handler releases the
// session.
void RealtimeSession::finish() {
  closing_ = true;
  queue_.clear();
  for (auto& [topic, channel] : channels_) set_user(channel, std::nullopt);
  channels_.clear();
}

}  // namespace calvora::realtime
