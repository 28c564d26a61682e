// PostgreSQL's large objects through libpq's lo_* calls, on the connection of
// the current transaction. Descriptors are opened once per object and
// transaction: the server closes them all when the transaction ends.
#pragma once

#include <cstdint>
#include <map>

#include <libpq-fe.h>

#include "backend/db/database.h"

namespace calvora::db {

class PostgresLargeObjects final : public LargeObjects {
 public:
  explicit PostgresLargeObjects(PGconn* conn) : conn_(conn) {}

  std::int64_t create() override;
  void append(std::int64_t id, std::string_view bytes) override;
  std::size_t read(std::int64_t id, std::uint64_t offset, char* into, std::size_t size) override;
  void remove(std::int64_t id) override;

  // The transaction ended: its descriptors are gone.
  void forget_descriptors() { descriptors_.clear(); }

 private:
  int descriptor(std::int64_t id, int mode);
  [[noreturn]] void fail(std::string_view what) const;

  PGconn* conn_;
  std::map<std::int64_t, int> descriptors_;
};

}  // namespace calvora::db
