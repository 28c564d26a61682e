// The HTTP server: binds, accepts, and runs one HttpSession per connection.
// Handlers run on a small pool of their own so that slow work (password
// hashing, disk) never stalls the sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "backend/http/limits.h"
#include "backend/http/message.h"
#include "backend/http/placement.h"
#include "backend/http/websocket_upgrade.h"

namespace calvora::http {

// Called on the I/O thread for each request: a lookup, never the work itself.
using RequestRouter = std::function<RoutedRequest(const Request&)>;

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 54321;  // 0: any free port
  int io_threads = 2;
  int handler_threads = 2;  // 0: handlers run on the I/O threads
  // Handlers placed on the outside pool (Placement::outside_pool); 0: they share the handler pool.
  int outside_threads = 4;
};

// Binding failed (busy port, bad address); the message is fit for the user.
class StartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  Server(ServerOptions options, RequestRouter router);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Call before start(). Which requests may carry an upload-sized body.
  void set_body_limits(BodyLimits limits);

  // Call before start(). The hook takes over connections that ask for a
  // WebSocket upgrade at exactly this path.
  void add_websocket_upgrade(std::string path, WebSocketUpgrade hook);

  // Binds and listens (connections wait in the backlog); returns the bound
  // port, so that port 0 can be resolved before the handler is built.
  // Throws StartError.
  std::uint16_t bind();
  // Starts accepting and the I/O threads (binds first if bind() was not called).
  void start();
  // Blocks until stop() (from any thread or a signal handler via stop()).
  void wait();
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace calvora::http
