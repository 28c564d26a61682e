#include "backend/storage/bucket_store.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "backend/crypto/crypto.h"
#include "backend/storage/object_path.h"

namespace calvora::storage {

namespace fs = std::filesystem;

namespace {
constexpr std::array<BucketConfig, 3> kBuckets{
    {{kDownloadsBucket, true}, {kPrivateBucket, false}, {kRecordsBucket, false}}};
}

BucketStore::BucketStore(fs::path root) : root_(std::move(root)) {
  for (const auto& bucket : kBuckets) fs::create_directories(root_ / std::string(bucket.name));
}

std::span<const BucketConfig> BucketStore::buckets() { return kBuckets; }

const BucketConfig* BucketStore::find(std::string_view bucket) {
  for (const auto& config : kBuckets) {
    if (config.name == bucket) return &config;
  }
  return nullptr;
}

std::optional<fs::path> BucketStore::locate(std::string_view bucket, std::string_view name) const {
  if (!find(bucket)) return std::nullopt;
  auto file = object_file(root_ / std::string(bucket), name);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  return file;
}

bool BucketStore::exists(std::string_view bucket, std::string_view name) const {
  return locate(bucket, name).has_value();
}

fs::path BucketStore::target(std::string_view bucket, std::string_view name) const {
  if (!find(bucket)) throw std::runtime_error("no bucket named \"" + std::string(bucket) + "\"");
  if (!valid_object_name(name)) throw std::runtime_error("not an acceptable object path: \"" + std::string(name) + "\"");
  const auto bucket_root = root_ / std::string(bucket);
  const auto file = bucket_root / fs::path(std::string(name));
  fs::create_directories(file.parent_path());
  // Checked after the folders exist, so that a symbolic link among them is seen.
  if (!object_file(bucket_root, name)) throw std::runtime_error("object path leaves the bucket");
  return file;
}

void BucketStore::put(std::string_view bucket, std::string_view name, std::string_view bytes) {
  const auto file = target(bucket, name);
  const auto temporary = file.parent_path() / (".upload-" + crypto::random_hex(8));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The last buffered bytes reach the disk at close: a full disk shows only there.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  fs::rename(temporary, file);
}

void BucketStore::put_file(std::string_view bucket, std::string_view name, const fs::path& source) {
  const auto file = target(bucket, name);
  const auto temporary = file.parent_path() / (".upload-" + crypto::random_hex(8));
  std::error_code ec;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error("cannot copy " + source.string() + ": " + ec.message());
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(temporary, file);
}

}  // namespace calvora::storage
