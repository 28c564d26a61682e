/*
 * Runs the listening socket, the I/O threads and the worker pools behind Server. The constructor
 * fills the context shared by the sessions, bind() opens the port, and start() queues the first
 * accept and launches one thread per io_context. Each accepted socket goes to a new HttpSession
 * before the next accept is queued. stop(), SIGINT or SIGTERM closes the acceptor and stops the
 * contexts, which lets wait() return.
 */
#include "backend/http/server.h"

#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>

#include "backend/http/http_session.h"

namespace calvora::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One io_context per I/O thread, connections dealt round-robin: a
// connection's work never crosses threads, which on two cores beats one
// shared context by a wide margin (no reactor lock, no cross-thread wake-ups).
struct Server::State {
  using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

  ServerOptions options;
  std::shared_ptr<SessionContext> context = std::make_shared<SessionContext>();
  // Declared before the guards, pools, acceptor and signals, so it is destroyed after them; the
  // acceptor and signals need their io_context alive while they are torn down.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<WorkGuard> keep_running;
  std::optional<asio::thread_pool> handler_pool;
  std::optional<asio::thread_pool> outside_pool;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::signal_set> signals;
  std::vector<std::thread> threads;
  std::size_t next_context = 0;

  explicit State(ServerOptions chosen) : options(std::move(chosen)) {
    const int count = options.io_threads > 0 ? options.io_threads : 1;
    for (int i = 0; i < count; ++i) {
      // The hint of 1 tells Asio that a single thread runs this context.
      contexts.push_back(std::make_unique<asio::io_context>(1));
      // Without a guard, run() would return at once on a context that has no connection yet, and
      // its thread would end.
      keep_running.push_back(asio::make_work_guard(*contexts.back()));
    }
    acceptor.emplace(*contexts.front());
    signals.emplace(*contexts.front(), SIGINT, SIGTERM);
  }

  void accept() {
    // With two contexts the sockets go 0, 1, 0, 1. The counter needs no lock: start() makes the
    // first call before any thread exists, and later calls run on the first context, which owns
    // the acceptor.
    auto& target = *contexts[next_context++ % contexts.size()];
    acceptor->async_accept(target, [this](boost::system::error_code ec, tcp::socket socket) {
      // Closing the acceptor ends the loop here; after any other error the next accept is still
      // queued.
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(std::move(socket), context)->run();
      }
      accept();
    });
  }
};

Server::Server(ServerOptions options, RequestRouter router)
    : state_(std::make_unique<State>(std::move(options))) {
  state_->context->router = std::move(router);
  // The outside pool exists only beside a handler pool: with handler_threads at 0, outside_threads
  // has no effect. The context gets plain pointers into State, which stays at one heap address.
  if (state_->options.handler_threads > 0) {
    state_->handler_pool.emplace(static_cast<std::size_t>(state_->options.handler_threads));
    state_->context->handler_pool = &*state_->handler_pool;
    if (state_->options.outside_threads > 0) {
      state_->outside_pool.emplace(static_cast<std::size_t>(state_->options.outside_threads));
      state_->context->outside_pool = &*state_->outside_pool;
    }
  }
}

Server::~Server() {
  stop();
  // The I/O threads end first, so they can hand no more requests to the pools, whose remaining
  // work is then waited for. Must not run on one of these threads, which would join itself.
  for (auto& thread : state_->threads) {
    if (thread.joinable()) thread.join();
  }
  if (state_->outside_pool) state_->outside_pool->join();
  if (state_->handler_pool) state_->handler_pool->join();
}

// Written without a lock into the context that running sessions share, hence the rule to call it
// before start().
void Server::set_body_limits(BodyLimits limits) { state_->context->body_limits = std::move(limits); }

void Server::add_websocket_upgrade(std::string path, WebSocketUpgrade hook) {
  state_->context->upgrades[std::move(path)] = std::move(hook);
}

std::uint16_t Server::bind() {
  auto& state = *state_;
  // Lets start() call bind() again after the caller has already done so to learn the port.
  if (state.acceptor->is_open()) return state.acceptor->local_endpoint().port();
  const std::string where = state.options.host + ":" + std::to_string(state.options.port);
  boost::system::error_code ec;
  // Takes a literal address only; a host name such as "localhost" is refused, not resolved.
  const auto address = asio::ip::make_address(state.options.host, ec);
  if (ec) throw StartError("cannot listen on " + where + ": not an IP address");
  const tcp::endpoint endpoint(address, state.options.port);
  state.acceptor->open(endpoint.protocol(), ec);
  // Must come before bind() to count. Each step runs only if the one before succeeded, so ec holds
  // the first failure.
  if (!ec) state.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) state.acceptor->bind(endpoint, ec);
  if (ec == asio::error::address_in_use) {
    throw StartError("cannot listen on " + where + ": the address is already in use (is another server running?)");
  }
  if (ec == asio::error::access_denied) throw StartError("cannot listen on " + where + ": permission denied");
  if (ec) throw StartError("cannot listen on " + where + ": " + ec.message());
  state.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw StartError("cannot listen on " + where + ": " + ec.message());
  return state.acceptor->local_endpoint().port();
}

void Server::start() {
  auto& state = *state_;
  bind();
  state.signals->async_wait([this](boost::system::error_code wait_ec, int) {
    if (!wait_ec) stop();
  });
  state.accept();
  for (auto& io : state.contexts) {
    state.threads.emplace_back([context = io.get()] { context->run(); });
  }
}

void Server::wait() {
  for (auto& thread : state_->threads) {
    if (thread.joinable()) thread.join();
  }
}

void Server::stop() {
  // Posted, not done in place, because the acceptor and signals belong to the first context's
  // thread; this is what lets any thread call stop().
  asio::post(*state_->contexts.front(), [&state = *state_] {
    boost::system::error_code ignored;
    state.acceptor->close(ignored);
    state.signals->cancel(ignored);
    for (auto& io : state.contexts) io->stop();
  });
}

}  // namespace calvora::http
