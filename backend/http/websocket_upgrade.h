// The seam where WebSocket protocols plug into the HTTP server: a hook
// registered for a path receives the connection (on its strand) together with
// the upgrade request, and owns it from then on.
#pragma once

#include <functional>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace calvora::http {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;
using WebSocketUpgrade = std::function<void(boost::beast::tcp_stream stream, UpgradeRequest request)>;

}  // namespace calvora::http
