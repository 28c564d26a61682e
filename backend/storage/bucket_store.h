// The buckets and where their objects are kept. calvora-downloads is public
// (its reseller/ folder holds version.json and the installers); calvora is
// private and reached only through signed links; reseller-records is private
// too. On SQLite each bucket is a folder under storage/ in the data folder; on
// PostgreSQL objects live in the database, so that every server process on it
// serves every object.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/db/database.h"
#include "backend/http/message.h"

namespace calvora::storage {

struct BucketConfig {
  std::string_view name;
  bool is_public;
};

inline constexpr std::string_view kDownloadsBucket = "calvora-downloads";
inline constexpr std::string_view kPrivateBucket = "calvora";
// Transfer receipts and invoices: private, served only by the reseller service to their owners.
inline constexpr std::string_view kRecordsBucket = "reseller-records";

// One stored object as found: what its reply's validators are made of, and
// its bytes to stream.
struct StoredObject {
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
  std::string tag;          // differs whenever the object is replaced (the text of its ETag)
  http::FileSlice content;  // the whole object
};

class BucketStore {
 public:
  virtual ~BucketStore() = default;

  static std::span<const BucketConfig> buckets();
  static const BucketConfig* find(std::string_view bucket);

  // An existing object, after the name checks.
  virtual std::optional<StoredObject> object(std::string_view bucket, std::string_view name) const = 0;
  bool exists(std::string_view bucket, std::string_view name) const { return object(bucket, name).has_value(); }
  // The same, asked inside a transaction of the caller's (which must not start another).
  virtual bool exists(db::Connection& connection, std::string_view bucket, std::string_view name) const = 0;
  // The whole of a small object (a receipt, an invoice).
  virtual std::optional<std::string> read(std::string_view bucket, std::string_view name) const = 0;

  // Readers never see half an object: a failed write leaves the previous one,
  // or nothing. Throws std::runtime_error for a bad name, a disk or database
  // failure.
  virtual void put(std::string_view bucket, std::string_view name, std::string_view bytes) = 0;
  // The same inside a transaction of the caller's: on the database, the object
  // commits or rolls back with it.
  virtual void put(db::Connection& connection, std::string_view bucket, std::string_view name,
                   std::string_view bytes) = 0;
  virtual void put_file(std::string_view bucket, std::string_view name, const std::filesystem::path& source) = 0;
  // Nothing to do when there is no such object.
  virtual void remove(std::string_view bucket, std::string_view name) = 0;

  // The names of the objects directly in a folder of a bucket ("update/" holds
  // "update/a.exe", not "update/old/b.exe"), without the folder, at most limit.
  virtual std::vector<std::string> list(std::string_view bucket, std::string_view folder,
                                        std::size_t limit) const = 0;

 protected:
  // Throws std::runtime_error unless the bucket exists and the name is acceptable.
  static void check_name(std::string_view bucket, std::string_view name);
};

// Objects in the database where it keeps large objects (PostgreSQL), else files under files_root.
std::unique_ptr<BucketStore> open_bucket_store(db::Database& database, std::filesystem::path files_root);

}  // namespace calvora::storage
