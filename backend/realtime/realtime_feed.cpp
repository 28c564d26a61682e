/*
 * Decides who may open a realtime connection and which open connections hear of a row change.
 * create() ties the feed to the change bus, and sessions then call watch() and unwatch(), which
 * keep three indexes in step under mutex_: watches by id, ids by user and ids of administrators.
 * on_change() picks candidate sessions from them, serializes the change once and posts it to each
 * session's executor, where the session makes the final access check. on_gap() posts its notice to
 * the watching sessions in the same way.
 */
#include "backend/realtime/realtime_feed.h"

#include <vector>

#include <boost/asio/post.hpp>
#include <boost/beast/http/write.hpp>

#include "backend/http/url.h"
#include "backend/realtime/phoenix_message.h"
#include "backend/realtime/realtime_session.h"

namespace calvora::realtime {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;

namespace {

// Refuses an upgrade with a plain HTTP answer, then closes the connection.
void reject(beast::tcp_stream stream, const http::UpgradeRequest& request, bhttp::status status,
            const std::string& message) {
  // async_write keeps only references to the stream and the response, so both live in one shared
  // object that the completion handler holds until the write ends.
  struct Rejection {
    beast::tcp_stream stream;
    bhttp::response<bhttp::string_body> response;
  };
  auto rejection = std::make_shared<Rejection>(Rejection{std::move(stream), {status, request.version()}});
  rejection->response.set(bhttp::field::content_type, "application/json");
  rejection->response.body() = nlohmann::json{{"message", message}}.dump();
  rejection->response.keep_alive(false);
  // Has to follow the body assignment, since Content-Length is computed from the body.
  rejection->response.prepare_payload();
  // A client that does not read the answer holds the socket for ten seconds at most; the write
  // then fails and the handler still runs.
  rejection->stream.expires_after(std::chrono::seconds(10));
  bhttp::async_write(rejection->stream, rejection->response, [rejection](beast::error_code, std::size_t) {
    beast::error_code ignored;
    rejection->stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  });
}

}  // namespace

std::string change_data_json(const RowChange& change) {
  return nlohmann::json{{"schema", change.schema},
                        {"table", change.table},
                        {"commit_timestamp", change.commit_timestamp},
                        {"type", change.type},
                        // Values are sent already typed, so the client converts nothing.
                        {"columns", nlohmann::json::array()},
                        {"record", change.record.is_null() ? nlohmann::json::object() : change.record},
                        {"old_record", change.old_record},
                        {"errors", nullptr}}
      .dump();
}

// Subscribing happens here and not in the constructor, because a weak pointer to the feed exists
// only once a shared_ptr owns it. The bus callbacks hold that weak pointer: a strong one would
// keep the feed alive, and the destructor that unsubscribes would not run.
std::shared_ptr<RealtimeFeed> RealtimeFeed::create(ChangeBus& bus, const auth::ApiKeys& keys, TokenVerifier verify,
                                                   const RowPolicy& policy) {
  std::shared_ptr<RealtimeFeed> feed(new RealtimeFeed(bus, keys, std::move(verify), policy));
  std::weak_ptr<RealtimeFeed> weak = feed;
  feed->bus_subscription_ = bus.subscribe([weak](const std::shared_ptr<const RowChange>& change) {
    if (const auto self = weak.lock()) self->on_change(change);
  });
  feed->gap_subscription_ = bus.subscribe_gaps([weak] {
    if (const auto self = weak.lock()) self->on_gap();
  });
  return feed;
}

RealtimeFeed::RealtimeFeed(ChangeBus& bus, const auth::ApiKeys& keys, TokenVerifier verify, const RowPolicy& policy)
    : bus_(bus), keys_(keys), verify_(std::move(verify)), policy_(policy) {}

// Uses bus_, so the bus has to outlive the feed.
RealtimeFeed::~RealtimeFeed() {
  bus_.unsubscribe(bus_subscription_);
  bus_.unsubscribe_gaps(gap_subscription_);
}

// The returned hook owns a reference to the feed, which therefore lives at least as long as the
// hook. The key is checked before the version, so a request with both wrong gets 401, not 400.
http::WebSocketUpgrade RealtimeFeed::upgrade_hook() {
  return [self = shared_from_this()](beast::tcp_stream stream, http::UpgradeRequest request) {
    const std::string_view target = request.target();
    const auto question = target.find('?');
    const auto query = http::parse_query(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
    const auto param = [&query](const char* name) {
      const auto found = query.find(name);
      return found == query.end() ? std::string() : found->second;
    };
    auto apikey = param("apikey");
    if (apikey.empty()) apikey = std::string(request["apikey"]);
    const auto kind = self->keys_.classify(apikey);
    if (kind == auth::KeyKind::missing || kind == auth::KeyKind::invalid) {
      return reject(std::move(stream), request, bhttp::status::unauthorized, "Invalid API key");
    }
    const auto format = frame_format_for(param("vsn"));
    if (!format) return reject(std::move(stream), request, bhttp::status::bad_request, "Unsupported protocol version");
    // The temporary pointer ends with this statement; the session lives on because start() puts a
    // shared pointer to it in the accept handler.
    std::make_shared<RealtimeSession>(std::move(stream), self, *format, std::move(apikey))->start(std::move(request));
  };
}

// Ids start at 1, which leaves 0 free to mean "no watch" in a session's channel. Each watching
// channel has its own id, so three such channels of one user put three ids in that user's set.
std::uint64_t RealtimeFeed::watch(std::weak_ptr<RealtimeSession> session, const auth::VerifiedUser& user) {
  std::lock_guard lock(mutex_);
  const auto id = next_watch_++;
  watches_.emplace(id, Watch{std::move(session), user.id, user.is_admin});
  by_user_[user.id].insert(id);
  if (user.is_admin) admins_.insert(id);
  return id;
}

// An unknown id changes nothing. A user's set is dropped with its last id, so by_user_ holds only
// users who are being watched for.
void RealtimeFeed::unwatch(std::uint64_t watch_id) {
  std::lock_guard lock(mutex_);
  const auto found = watches_.find(watch_id);
  if (found == watches_.end()) return;
  const auto user = by_user_.find(found->second.user_id);
  if (user != by_user_.end()) {
    user->second.erase(watch_id);
    if (user->second.empty()) by_user_.erase(user);
  }
  admins_.erase(watch_id);
  watches_.erase(found);
}

void RealtimeFeed::on_change(const std::shared_ptr<const RowChange>& change) {
  const auto audience = policy_.audience_of(*change);
  if (!audience.owner && !audience.administrators) return;
  std::vector<std::weak_ptr<RealtimeSession>> candidates;
  {
    // The lock covers only the copying of weak pointers. They are locked into shared ones after it
    // is released, because dropping the last shared pointer runs the session's destructor, which
    // calls unwatch() and takes mutex_ again.
    std::lock_guard lock(mutex_);
    const auto add = [&](std::uint64_t id) {
      const auto found = watches_.find(id);
      if (found != watches_.end()) candidates.push_back(found->second.session);
    };
    // The owner is dereferenced only when administrators is false; the early return above
    // guarantees that it is set in that case.
    if (audience.administrators) {
      for (const auto id : admins_) add(id);
    } else if (const auto user = by_user_.find(*audience.owner); user != by_user_.end()) {
      for (const auto id : user->second) add(id);
    }
  }
  if (candidates.empty()) return;
  const auto data = std::make_shared<const std::string>(change_data_json(*change));
  std::vector<std::shared_ptr<RealtimeSession>> sessions;
  std::unordered_set<const RealtimeSession*> offered;
  sessions.reserve(candidates.size());
  for (const auto& weak : candidates) {
    auto session = weak.lock();
    // A session with several channels of one user is offered the change once.
    if (session && offered.insert(session.get()).second) sessions.push_back(std::move(session));
  }
  for (auto& session : sessions) {
    // Fetched first because the capture below moves the session away, and the order in which
    // arguments are evaluated is unspecified.
    auto executor = session->executor();
    net::post(executor, [session = std::move(session), change, data] { session->deliver(change, data); });
  }
}

}  // namespace calvora::realtime

namespace calvora::realtime {

void RealtimeFeed::on_gap() {
  std::vector<std::shared_ptr<RealtimeSession>> sessions;
  {
    std::lock_guard lock(mutex_);
    std::unordered_set<const RealtimeSession*> told;
    for (const auto& [id, watch] : watches_) {
      // A duplicate pointer dropped under the lock is not the last one, since sessions already
      // holds the same session; its destructor therefore cannot run here and wait on mutex_.
      auto session = watch.session.lock();
      if (session && told.insert(session.get()).second) sessions.push_back(std::move(session));
    }
  }
  for (auto& session : sessions) {
    auto executor = session->executor();
    net::post(executor, [session = std::move(session)] { session->announce_gap(); });
  }
}

}  // namespace calvora::realtime
