/*
 * Keeps one connection that LISTENs on a channel and hands out the payloads of its notifications.
 * Waiting polls the connection's socket together with an eventfd, so that an interrupt can end it
 * early. A loss found while waiting drops the connection and throws unavailable; connect() must
 * then succeed before the next wait.
 */
#include "backend/db/postgres_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "backend/db/postgres_connection.h"

namespace calvora::db {

struct PostgresListener::State {
  std::string url;
  std::string channel;
  std::string application_name;
  std::unique_ptr<PostgresConnection> connection;
  // Payloads taken from libpq and not yet handed out by wait().
  std::vector<std::string> buffered;
  int wake = -1;  // eventfd written by interrupt()

  [[noreturn]] void lost() {
    // Copied before the reset, which frees the connection that owns the text.
    std::string reason = connection ? PQerrorMessage(connection->native()) : "";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    connection.reset();
    throw DatabaseError(DatabaseError::Kind::unavailable,
                        "the listening connection to PostgreSQL was lost" + (reason.empty() ? "" : ": " + reason));
  }

  void drain() {
    PGconn* conn = connection->native();
    // PQnotifies yields only what libpq has already read from the socket; each notification it
    // returns is the caller's to free.
    while (PGnotify* notify = PQnotifies(conn)) {
      buffered.emplace_back(notify->extra ? notify->extra : "");
      PQfreemem(notify);
    }
  }
};

PostgresListener::PostgresListener(std::string url, std::string channel, std::string application_name)
    : state_(std::make_unique<State>()) {
  state_->url = std::move(url);
  state_->channel = std::move(channel);
  state_->application_name = std::move(application_name);
  state_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PostgresListener::~PostgresListener() {
  state_->connection.reset();
  close(state_->wake);
}

void PostgresListener::connect() {
  state_->connection.reset();
  state_->buffered.clear();
  auto connection = connect_postgres(state_->url, state_->application_name);
  PGconn* conn = connection->native();
  // The quoted form keeps the channel's case and special characters, as a command takes no
  // parameters here.
  char* channel = PQescapeIdentifier(conn, state_->channel.c_str(), state_->channel.size());
  if (!channel) throw DatabaseError(DatabaseError::Kind::other, "LISTEN: cannot quote the channel name");
  const std::string listen = "LISTEN " + std::string(channel);
  PQfreemem(channel);
  connection->command(listen.c_str());
  // Stored only once LISTEN has succeeded: after a throw above, connected() is false.
  state_->connection = std::move(connection);
}

bool PostgresListener::connected() const {
  return state_->connection && !state_->connection->broken();
}

Connection& PostgresListener::connection() {
  if (!connected()) state_->lost();
  return *state_->connection;
}

std::vector<std::string> PostgresListener::wait(std::chrono::milliseconds timeout) {
  auto& s = *state_;
  if (!s.connection) s.lost();
  // What arrived before a loss is still handed out; the loss is reported by the next call.
  s.drain();
  // Polls only with nothing in hand: notifications libpq read along with a statement's answer no
  // longer show on the socket.
  if (s.buffered.empty()) {
    if (s.connection->broken()) s.lost();
    pollfd fds[2] = {{PQsocket(s.connection->native()), POLLIN, 0}, {s.wake, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(timeout.count()));
    // A signal is no error: the call goes on as if the time had run out.
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      // Reading sets the counter back to zero, so several interrupts before this point end one
      // wait. One sent before the poll makes it return at once.
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read_bytes = read(s.wake, &count, sizeof count);
    }
    // Any event counts, hang-up and error included, as reading is what reveals a loss.
    if (ready > 0 && fds[0].revents) {
      const bool read_ok = PQconsumeInput(s.connection->native()) != 0;
      s.drain();
      if ((!read_ok || s.connection->broken()) && s.buffered.empty()) s.lost();
    }
  }
  // Empty after a timeout, an interrupt, a signal, or input that held no notification.
  return std::exchange(s.buffered, {});
}

// Touches the eventfd alone and not the connection, so another thread can call it during a wait.
void PostgresListener::interrupt() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(state_->wake, &one, sizeof one);
}

}  // namespace calvora::db
