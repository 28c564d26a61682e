/*
 * Creates, extends, reads and unlinks large objects by id, through descriptors cached per object.
 * An object's calls share one descriptor and so one position, which is why appending and reading
 * each seek first. Any libpq failure ends in a DatabaseError.
 */
#include "backend/db/postgres_large_objects.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include <libpq/libpq-fs.h>

namespace calvora::db {

namespace {
// lo_read and lo_write take an int count: larger pieces go in several calls.
constexpr std::size_t kMaxCallBytes = std::size_t{1} << 30;
}  // namespace

void PostgresLargeObjects::fail(std::string_view what) const {
  std::string message = PQerrorMessage(conn_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // A lost connection is told apart from a refused call, so that callers see unavailable only for
  // the former.
  const auto kind = PQstatus(conn_) == CONNECTION_OK ? DatabaseError::Kind::other : DatabaseError::Kind::unavailable;
  throw DatabaseError(kind, std::string(what) + ": " + message);
}

int PostgresLargeObjects::descriptor(std::int64_t id, int mode) {
  if (const auto it = descriptors_.find(id); it != descriptors_.end()) return it->second;
  // Read and write mode reads the object as this transaction left it; read
  // mode alone would read it as of the transaction's snapshot.
  const int fd = lo_open(conn_, static_cast<Oid>(id), mode);
  if (fd < 0) fail("lo_open");
  descriptors_.emplace(id, fd);
  return fd;
}

std::int64_t PostgresLargeObjects::create() {
  const Oid id = lo_creat(conn_, INV_READ | INV_WRITE);
  if (id == InvalidOid) fail("lo_creat");
  // Opened at once for both modes, so that later reads and appends in this transaction find this
  // descriptor in the map.
  descriptor(id, INV_READ | INV_WRITE);
  return id;
}

void PostgresLargeObjects::append(std::int64_t id, std::string_view bytes) {
  const int fd = descriptor(id, INV_READ | INV_WRITE);
  if (lo_lseek64(conn_, fd, 0, SEEK_END) < 0) fail("lo_lseek64");
  // Goes on by what was really written: 2.5 GiB takes at least three calls. Zero counts as
  // failure, since the loop would otherwise never advance.
  while (!bytes.empty()) {
    const auto piece = std::min(bytes.size(), kMaxCallBytes);
    const int written = lo_write(conn_, fd, bytes.data(), piece);
    if (written <= 0) fail("lo_write");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::size_t PostgresLargeObjects::read(std::int64_t id, std::uint64_t offset, char* into, std::size_t size) {
  // libpq's offset is signed: a larger value would turn negative in the cast, and no object
  // reaches that far.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<pg_int64>::max())) return 0;
  const int fd = descriptor(id, INV_READ);
  if (lo_lseek64(conn_, fd, static_cast<pg_int64>(offset), SEEK_SET) < 0) fail("lo_lseek64");
  std::size_t done = 0;
  while (done < size) {
    const int got = lo_read(conn_, fd, into + done, std::min(size - done, kMaxCallBytes));
    if (got < 0) fail("lo_read");
    // End of the object: the caller gets a count below size.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void PostgresLargeObjects::remove(std::int64_t id) {
  // Forgotten first, so that no later call is given the descriptor of an unlinked object.
  descriptors_.erase(id);
  if (lo_unlink(conn_, static_cast<Oid>(id)) < 0) fail("lo_unlink");
}

}  // namespace calvora::db
