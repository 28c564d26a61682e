/*
 * Runs one connection as a chain of callbacks: header, body, dispatch, write, then the next header
 * while the connection is kept alive. Each pending step holds a shared_ptr to the session, so the
 * session ends when no further step is started. Requests are handled one at a time, which lets
 * method_, target_, started_ and keep_alive_ describe the current one. A handler may run on a
 * pool, but its reply is posted back to the stream's executor before the session is used again.
 */
#include "backend/http/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "backend/http/access_log.h"
#include "backend/http/cors.h"
#include "backend/http/file_slice_body.h"
#include "backend/http/limits.h"
#include "backend/http/source_slice_body.h"

namespace calvora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace {

// Fields are inserted rather than set, so a name that occurs twice in the response is sent twice.
template <class Message>
void copy_head(Message& message, const Response& response, bool keep_alive) {
  message.result(static_cast<unsigned>(response.status));
  message.keep_alive(keep_alive);
  for (const auto& [name, value] : response.headers.entries()) message.insert(name, value);
}

Response plain_error(int status, const char* message) {
  Response response = Response::json(status, {{"error", message}});
  add_allow_origin(response);
  return response;
}

// Whatever a handler throws stops here, so the client still gets a reply and no exception escapes
// into a pool thread or the I/O loop.
Response run_handler(const RoutedRequest& routed, const Request& request) {
  try {
    return routed.run(request);
  } catch (...) {
    return plain_error(500, "Internal error.");
  }
}

// HTTP gives these statuses no body; a client would take any bytes sent after the head for the
// start of the next reply.
bool has_no_body(int status) { return status == 204 || status == 304 || (status >= 100 && status < 200); }

}  // namespace

HttpSession::HttpSession(asio::ip::tcp::socket socket, std::shared_ptr<const SessionContext> context)
    : stream_(std::move(socket)), context_(std::move(context)) {
  boost::system::error_code ec;
  // The peer may already be gone, in which case the error code form yields "-" instead of
  // throwing.
  const auto peer = stream_.socket().remote_endpoint(ec);
  client_address_ = ec ? std::string("-") : peer.address().to_string();
}

// The session must already be owned by a shared_ptr, or shared_from_this() throws. The dispatch
// puts the first read on the stream's executor.
void HttpSession::run() {
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
}

// Starts a request from fresh state. buffer_ is kept on purpose, since it may already hold the
// first bytes of a following request. The cleared method_ and target_ tell reply_and_close that no
// header was parsed.
void HttpSession::read_header() {
  method_.clear();
  target_.clear();
  // A Beast parser reads one message only, so each request needs a new one.
  parser_.emplace();
  parser_->header_limit(kMaxHeaderBytes);
  // The widest limit for now, because the route is unknown until the header is read; on_header
  // then narrows it. Beast's own default would be tighter than an upload needs.
  parser_->body_limit(kMaxUploadBodyBytes);
  stream_.expires_after(first_request_ ? kHeaderTimeout : kIdleTimeout);
  bhttp::async_read_header(stream_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->on_header(ec);
                           });
}

void HttpSession::on_header(beast::error_code ec) {
  if (ec == bhttp::error::header_limit) return reply_and_close(plain_error(431, "Request headers too large."));
  // The client left, went quiet or was cut off, so there is nobody to answer. The end of a
  // kept-alive connection arrives here as well.
  if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
      ec == asio::error::connection_reset || ec == asio::error::eof) {
    stream_.close();
    return;
  }
  if (ec) return reply_and_close(plain_error(400, "Malformed request."));

  auto& header = parser_->get();
  // The logged time starts once the header is in: it covers reading the body but not the idle wait
  // before the request.
  started_ = std::chrono::steady_clock::now();
  method_ = std::string(header.method_string());
  target_ = std::string(header.target());
  const auto limit = context_->body_limits.limit_for(method_, target_, header[bhttp::field::content_type]);
  const auto declared = parser_->content_length();
  // A declared length is refused before the body is read. A chunked body declares none, so the
  // parser's limit stops it during the read and on_body sends the 413.
  if (declared && *declared > limit) return reply_and_close(plain_error(413, "Request body too large."));
  parser_->body_limit(limit);
  // A request without a body is complete already, so there is nothing to wait for.
  if (parser_->is_done()) return on_body({});
  stream_.expires_after(kBodyTimeout);
  // curl and others wait for this before sending a large body.
  if (beast::iequals(header[bhttp::field::expect], "100-continue")) {
    // The callback holds go_on as well, because async_write keeps only a reference to the message.
    auto go_on = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, header.version());
    bhttp::async_write(stream_, *go_on, [self = shared_from_this(), go_on](beast::error_code write_ec, std::size_t) {
      if (write_ec) return self->stream_.close();
      self->read_body();
    });
    return;
  }
  read_body();
}

void HttpSession::read_body() {
  bhttp::async_read(stream_, buffer_, *parser_,
                    [self = shared_from_this()](beast::error_code read_ec, std::size_t) {
                      self->on_body(read_ec);
                    });
}

void HttpSession::on_body(beast::error_code ec) {
  if (ec == bhttp::error::body_limit) return reply_and_close(plain_error(413, "Request body too large."));
  if (ec == beast::error::timeout || ec == bhttp::error::end_of_stream || ec == asio::error::eof) {
    stream_.close();
    return;
  }
  if (ec) return reply_and_close(plain_error(400, "Malformed request."));

  auto message = parser_->release();
  parser_.reset();
  const auto query_start = target_.find('?');
  // For "/a?b=1" the path is "/a" and the query "b=1"; without a '?' the path is the whole target.
  const std::string path = target_.substr(0, query_start);

  if (beast::websocket::is_upgrade(message)) {
    // Hooks match the exact path. An upgrade request for a path without a hook goes on as an
    // ordinary request.
    const auto hook = context_->upgrades.find(path);
    if (hook != context_->upgrades.end()) {
      // A WebSocket stream keeps its own timeouts, and a deadline left on the TCP stream would
      // interfere with them.
      stream_.expires_never();
      log_access(client_address_, method_, path, 101, 0, {});
      // The stream now belongs to the hook. The session must not touch it again, and ends once
      // this callback returns.
      hook->second(std::move(stream_), std::move(message));
      return;
    }
  }

  Request request;
  request.method = method_;
  request.path = path;
  if (query_start != std::string::npos) request.query = target_.substr(query_start + 1);
  for (const auto& field : message) {
    request.headers.add(field.name_string(), std::string(field.value()));
  }
  request.body = std::move(message.body());
  request.client_address = client_address_;
  // Kept in a member because the reply may be written long after this message is gone.
  keep_alive_ = message.keep_alive();
  dispatch(std::move(request));
}

// The router runs on the connection's executor and only picks the handler and its placement; the
// handler itself runs here or on a pool.
void HttpSession::dispatch(Request request) {
  RoutedRequest routed;
  try {
    routed = context_->router(request);
  } catch (...) {
    return write(plain_error(500, "Internal error."), keep_alive_);
  }
  // Without a handler pool, outside_pool is not used either. A handler run here holds up this I/O
  // thread until it returns.
  if (!context_->handler_pool || routed.placement == Placement::io_thread) {
    write(run_handler(routed, request), keep_alive_);
    return;
  }
  auto* pool = context_->handler_pool;
  if (context_->outside_pool && routed.placement == Placement::outside_pool) pool = context_->outside_pool;
  asio::post(*pool, [self = shared_from_this(), routed = std::move(routed), request = std::move(request)]() mutable {
    auto response = run_handler(routed, request);
    // The stream is not thread-safe, so the pool thread posts the reply back rather than writing
    // it.
    asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
      self->write(std::move(response), self->keep_alive_);
    });
  });
}

// Tries four forms in order: byte source, file, head only, string body. Each one logs before
// sending, so the logged size is what was to be sent, and parks its message in pending_response_
// until after_write.
void HttpSession::write(Response response, bool keep_alive) {
  stream_.expires_after(kWriteTimeout);
  if (method_ == "HEAD") response.head_only = true;  // whatever the handler built
  std::uint64_t bytes = 0;
  auto done = [self = shared_from_this(), close = !keep_alive](beast::error_code ec, std::size_t) {
    self->after_write(ec, close);
  };

  // Has to come before the plain file case, which would try to open the slice by its path.
  if (response.file && response.file->source && !response.head_only && !has_no_body(response.status)) {
    auto message = std::make_shared<bhttp::response<SourceSliceBody>>();
    copy_head(*message, response, keep_alive);
    message->body().source = response.file->source;
    message->body().offset = response.file->offset;
    message->body().length = response.file->length;
    // Takes the content length from the body's length, so it must follow the assignments above.
    message->prepare_payload();
    log_access(client_address_, method_, target_, response.status, response.file->length,
               std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_));
    pending_response_ = message;
    bhttp::async_write(stream_, *message, std::move(done));
    return;
  }
  if (response.file && !response.head_only && !has_no_body(response.status)) {
    auto message = std::make_shared<bhttp::response<FileSliceBody>>();
    beast::error_code open_ec;
    message->body().file.open(response.file->path.c_str(), beast::file_mode::scan, open_ec);
    // Nothing has been sent yet, so a failed open can still become a 404, which falls through to
    // the string body below.
    if (open_ec) {
      response = plain_error(404, "Object not found");
      response.file.reset();
    } else {
      copy_head(*message, response, keep_alive);
      message->body().offset = response.file->offset;
      message->body().length = response.file->length;
      message->prepare_payload();
      bytes = response.file->length;
      log_access(client_address_, method_, target_, response.status, bytes,
                 std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_));
      pending_response_ = message;
      bhttp::async_write(stream_, *message, std::move(done));
      return;
    }
  }

  if (response.head_only || has_no_body(response.status)) {
    auto message = std::make_shared<bhttp::response<bhttp::empty_body>>();
    copy_head(*message, response, keep_alive);
    if (!has_no_body(response.status)) {
      // HEAD announces the length that GET would send: a 5000-byte file gives content-length 5000
      // and no body, and 0 bytes in the log.
      message->content_length(response.file ? response.file->length : response.body.size());
    }
    log_access(client_address_, method_, target_, response.status, 0,
               std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_));
    pending_response_ = message;
    bhttp::async_write(stream_, *message, std::move(done));
    return;
  }

  auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
  copy_head(*message, response, keep_alive);
  message->body() = std::move(response.body);
  message->prepare_payload();
  // Measured on the message, since response.body has been moved from.
  bytes = message->body().size();
  log_access(client_address_, method_, target_, response.status, bytes,
             std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_));
  pending_response_ = message;
  bhttp::async_write(stream_, *message, std::move(done));
}

void HttpSession::after_write(beast::error_code ec, bool close) {
  pending_response_.reset();
  if (ec || close) {
    beast::error_code ignored;
    // Ends the sending side first so that the peer sees the end of the reply; an error no longer
    // matters here.
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.close();
    return;
  }
  // From now on the wait for a header uses the idle timeout.
  first_request_ = false;
  read_header();
}

// For requests that were not read to the end. The connection must close, because leftover body
// bytes would be parsed as the next request.
void HttpSession::reply_and_close(Response response) {
  if (method_.empty()) method_ = "-";
  if (target_.empty()) target_ = "-";
  // A failed header leaves started_ unset or at the previous request's time.
  started_ = std::chrono::steady_clock::now();
  write(std::move(response), false);
}

}  // namespace calvora::http
