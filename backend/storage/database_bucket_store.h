// Buckets in the database (PostgreSQL): a row per object in storage_objects,
// its bytes in a large object, written and read in chunks, so that any server
// process on the database serves any object and none sits whole in memory.
#pragma once

#include <functional>

#include "backend/storage/bucket_store.h"

namespace calvora::storage {

class DatabaseBucketStore final : public BucketStore {
 public:
  explicit DatabaseBucketStore(db::Database& database) : database_(database) {}

  std::optional<StoredObject> object(std::string_view bucket, std::string_view name) const override;
  using BucketStore::exists;
  using BucketStore::put;
  bool exists(db::Connection& connection, std::string_view bucket, std::string_view name) const override;
  std::optional<std::string> read(std::string_view bucket, std::string_view name) const override;
  void put(std::string_view bucket, std::string_view name, std::string_view bytes) override;
  void put(db::Connection& connection, std::string_view bucket, std::string_view name,
           std::string_view bytes) override;
  void put_file(std::string_view bucket, std::string_view name, const std::filesystem::path& source) override;
  void remove(std::string_view bucket, std::string_view name) override;
  std::vector<std::string> list(std::string_view bucket, std::string_view folder, std::size_t limit) const override;

  // Fills a new large object; returns its size.
  using Fill = std::function<std::uint64_t(db::LargeObjects&, std::int64_t)>;

 private:
  // Writes a new large object with fill and points the row at it, in one transaction.
  void store(std::string_view bucket, std::string_view name, const Fill& fill);
  static void store(db::Connection& c, std::string_view bucket, std::string_view name, const Fill& fill);

  db::Database& database_;
};

}  // namespace calvora::storage
