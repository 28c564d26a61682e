// Buckets as folders under storage/ in the data folder: an object is a
// regular file, written through a temporary file and a rename.
#pragma once

#include "backend/storage/bucket_store.h"

namespace calvora::storage {

class FileBucketStore final : public BucketStore {
 public:
  explicit FileBucketStore(std::filesystem::path root);  // creates the bucket folders

  std::optional<StoredObject> object(std::string_view bucket, std::string_view name) const override;
  using BucketStore::exists;
  using BucketStore::put;
  bool exists(db::Connection&, std::string_view bucket, std::string_view name) const override {
    return locate(bucket, name).has_value();
  }
  std::optional<std::string> read(std::string_view bucket, std::string_view name) const override;
  void put(std::string_view bucket, std::string_view name, std::string_view bytes) override;
  void put(db::Connection&, std::string_view bucket, std::string_view name, std::string_view bytes) override {
    put(bucket, name, bytes);
  }
  void put_file(std::string_view bucket, std::string_view name, const std::filesystem::path& source) override;
  void remove(std::string_view bucket, std::string_view name) override;
  std::vector<std::string> list(std::string_view bucket, std::string_view folder, std::size_t limit) const override;

  // The regular file of an existing object, after the path checks.
  std::optional<std::filesystem::path> locate(std::string_view bucket, std::string_view name) const;

 private:
  std::filesystem::path target(std::string_view bucket, std::string_view name) const;
  std::filesystem::path root_;
};

}  // namespace calvora::storage
