// One HTTP connection: reads requests with header, body and idle limits,
// hands each to the request handler on the handler pool, writes the reply,
// and passes WebSocket upgrades to their hook. Internal to the server.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "backend/http/limits.h"
#include "backend/http/message.h"
#include "backend/http/placement.h"
#include "backend/http/websocket_upgrade.h"

namespace calvora::http {

using UpgradeTable = std::map<std::string, WebSocketUpgrade, std::less<>>;

struct SessionContext {
  std::function<RoutedRequest(const Request&)> router;
  UpgradeTable upgrades;
  BodyLimits body_limits;
  boost::asio::thread_pool* handler_pool = nullptr;  // none: every handler runs on the I/O thread
  boost::asio::thread_pool* outside_pool = nullptr;  // none: outside calls use the handler pool
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<const SessionContext> context);
  void run();

 private:
  void read_header();
  void on_header(boost::beast::error_code ec);
  void read_body();
  void on_body(boost::beast::error_code ec);
  void dispatch(Request request);
  void write(Response response, bool keep_alive);
  void after_write(boost::beast::error_code ec, bool close);
  void reply_and_close(Response response);

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<const SessionContext> context_;
  std::string client_address_;
  std::shared_ptr<void> pending_response_;  // keeps the message alive during async_write
  bool first_request_ = true;
  bool keep_alive_ = true;
  std::chrono::steady_clock::time_point started_;
  std::string method_;
  std::string target_;
};

}  // namespace calvora::http
