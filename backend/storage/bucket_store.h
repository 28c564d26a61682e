// Buckets as folders under storage/ in the data folder. calvora-downloads is
// public (its reseller/ folder holds version.json and the installers);
// calvora is private and reached only through signed links; reseller-records
// is private too.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace calvora::storage {

struct BucketConfig {
  std::string_view name;
  bool is_public;
};

inline constexpr std::string_view kDownloadsBucket = "calvora-downloads";
inline constexpr std::string_view kPrivateBucket = "calvora";
// Transfer receipts and invoices: private, served only by the reseller service to their owners.
inline constexpr std::string_view kRecordsBucket = "reseller-records";

class BucketStore {
 public:
  explicit BucketStore(std::filesystem::path root);  // creates the bucket folders

  static std::span<const BucketConfig> buckets();
  static const BucketConfig* find(std::string_view bucket);

  // The regular file of an existing object, after the path checks.
  std::optional<std::filesystem::path> locate(std::string_view bucket, std::string_view name) const;
  bool exists(std::string_view bucket, std::string_view name) const;

  // Writes through a temporary file and a rename, so readers never see half
  // an object. Throws std::runtime_error for a bad name or a disk failure.
  void put(std::string_view bucket, std::string_view name, std::string_view bytes);
  void put_file(std::string_view bucket, std::string_view name, const std::filesystem::path& source);

  // The folder that holds one folder per bucket.
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path target(std::string_view bucket, std::string_view name) const;
  std::filesystem::path root_;
};

}  // namespace calvora::storage
