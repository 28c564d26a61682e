/*
 * Holds the fixed table of buckets, the checks on bucket and object names, and the choice of store
 * by database dialect.
 */
#include "backend/storage/bucket_store.h"

#include <array>
#include <stdexcept>

#include "backend/storage/database_bucket_store.h"
#include "backend/storage/file_bucket_store.h"
#include "backend/storage/object_path.h"

namespace calvora::storage {

namespace {
// BucketStore::find and buckets() both work from this table; a new bucket needs a row here and a
// larger array size.
constexpr std::array<BucketConfig, 3> kBuckets{
    {{kDownloadsBucket, true}, {kPrivateBucket, false}, {kRecordsBucket, false}}};
}

std::span<const BucketConfig> BucketStore::buckets() { return kBuckets; }

const BucketConfig* BucketStore::find(std::string_view bucket) {
  for (const auto& config : kBuckets) {
    if (config.name == bucket) return &config;
  }
  // An unknown bucket is null, not an error; check_name is the one that throws.
  return nullptr;
}

void BucketStore::check_name(std::string_view bucket, std::string_view name) {
  if (!find(bucket)) throw std::runtime_error("no bucket named \"" + std::string(bucket) + "\"");
  if (!valid_object_name(name)) throw std::runtime_error("not an acceptable object path: \"" + std::string(name) + "\"");
}

std::unique_ptr<BucketStore> open_bucket_store(db::Database& database, std::filesystem::path files_root) {
  // files_root goes unused here, and the store keeps a reference to the database, which must
  // outlive it.
  if (database.dialect() == db::Dialect::postgres) return std::make_unique<DatabaseBucketStore>(database);
  return std::make_unique<FileBucketStore>(std::move(files_root));
}

}  // namespace calvora::storage
