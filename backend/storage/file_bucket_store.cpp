/*
 * Keeps each object as a regular file in its bucket's folder under root_. Reads go through locate,
 * which wants a known bucket, a valid name and a regular file, and gives nullopt otherwise. Writes
 * go through target, which checks the name and makes the folders, then fill a ".upload-" file
 * beside the final path and rename it, so a reader opening that path finds the old bytes or the
 * new ones, not a mixture.
 */
#include "backend/storage/file_bucket_store.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "backend/crypto/crypto.h"
#include "backend/storage/object_path.h"

namespace calvora::storage {

namespace fs = std::filesystem;

namespace {

// Size and modification ticks in hex: size 255 at tick 4096 gives "ff-1000". Two 64-bit values
// need at most 16 + 1 + 16 characters and a terminator, so 48 bytes are enough.
std::string file_tag(std::uint64_t size, fs::file_time_type modified) {
  char tag[48];
  std::snprintf(tag, sizeof tag, "%llx-%llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(modified.time_since_epoch().count()));
  return tag;
}

}  // namespace

FileBucketStore::FileBucketStore(fs::path root) : root_(std::move(root)) {
  // Folders that already exist are left as they are, so a restart on the same root works.
  for (const auto& bucket : buckets()) fs::create_directories(root_ / std::string(bucket.name));
}

std::optional<fs::path> FileBucketStore::locate(std::string_view bucket, std::string_view name) const {
  if (!find(bucket)) return std::nullopt;
  auto file = object_file(root_ / std::string(bucket), name);
  std::error_code ec;
  // With an error_code a missing file counts as "not regular" instead of throwing; a folder is
  // turned away too.
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  return file;
}

std::optional<StoredObject> FileBucketStore::object(std::string_view bucket, std::string_view name) const {
  const auto file = locate(bucket, name);
  if (!file) return std::nullopt;
  std::error_code ec;
  // The file can vanish after locate has seen it; the error_code overloads turn that into "no such
  // object".
  const auto size = fs::file_size(*file, ec);
  if (ec) return std::nullopt;
  const auto modified = fs::last_write_time(*file, ec);
  if (ec) return std::nullopt;
  StoredObject found;
  found.size = size;
  // file_clock may count from another epoch than system_clock, so the time is converted before its
  // precision is changed.
  found.modified = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(modified));
  found.tag = file_tag(size, modified);
  // Covers the whole file without reading it; serve_object narrows the slice for a range request.
  found.content = http::FileSlice{*file, 0, size, nullptr};
  return found;
}

std::optional<std::string> FileBucketStore::read(std::string_view bucket, std::string_view name) const {
  const auto file = locate(bucket, name);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open leaves failbit set and ends as nullopt, while an empty file gives an empty
  // string.
  if (!in.good() && !in.eof()) return std::nullopt;
  return bytes;
}

fs::path FileBucketStore::target(std::string_view bucket, std::string_view name) const {
  check_name(bucket, name);
  const auto bucket_root = root_ / std::string(bucket);
  const auto file = bucket_root / fs::path(std::string(name));
  fs::create_directories(file.parent_path());
  // Checked after the folders exist, so that a symbolic link among them is seen.
  if (!object_file(bucket_root, name)) throw std::runtime_error("object path leaves the bucket");
  return file;
}

void FileBucketStore::put(std::string_view bucket, std::string_view name, std::string_view bytes) {
  const auto file = target(bucket, name);
  // In the target's own folder, so that the rename stays within one file system; the random part
  // keeps simultaneous uploads apart.
  const auto temporary = file.parent_path() / (".upload-" + crypto::random_hex(8));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The last buffered bytes reach the disk at close: a full disk shows only there.
    out.close();
    // Close does not clear earlier errors, so this one test covers opening, writing and closing.
    // An object already stored under the name is untouched at this point.
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  fs::rename(temporary, file);
}

void FileBucketStore::put_file(std::string_view bucket, std::string_view name, const fs::path& source) {
  const auto file = target(bucket, name);
  const auto temporary = file.parent_path() / (".upload-" + crypto::random_hex(8));
  std::error_code ec;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error("cannot copy " + source.string() + ": " + ec.message());
  }
  // copy_file can carry over the source's mode, so it is replaced before the rename gives the
  // object its name.
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(temporary, file);
}

// A missing object or an unknown bucket is no error, and a failed delete is not reported.
void FileBucketStore::remove(std::string_view bucket, std::string_view name) {
  if (const auto file = locate(bucket, name)) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
}

std::vector<std::string> FileBucketStore::list(std::string_view bucket, std::string_view folder,
                                               std::size_t limit) const {
  std::vector<std::string> names;
  if (!find(bucket)) return names;
  const auto path = root_ / std::string(bucket) / fs::path(std::string(folder));
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return names;
  // Only accepted names count towards limit, and subfolders are not entered. increment(ec) ends
  // the loop on a read error, returning what was gathered so far, in directory order.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end && names.size() < limit; it.increment(ec)) {
    std::error_code status_error;
    // symlink_status: a link is never followed out of the bucket.
    if (!fs::is_regular_file(it->symlink_status(status_error))) continue;
    const auto file_name = it->path().filename().string();
    if (file_name.starts_with(".upload-")) continue;  // a write under way
    names.push_back(file_name);
  }
  return names;
}

}  // namespace calvora::storage
