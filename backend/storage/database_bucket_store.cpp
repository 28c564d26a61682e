/*
 * Keeps each object as a row that points at a large object. Writers share store, which creates a
 * new large object, lets a Fill write its bytes, then points the row at it, within one
 * transaction. Readers look the row up first and take the size and the large object's id from it.
 * Reads treat an unknown bucket or a bad name as an absent object, while writes throw.
 */
#include "backend/storage/database_bucket_store.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "backend/storage/object_path.h"

namespace calvora::storage {

namespace {

// Bytes of an installer read from its file per append: one round trip each.
constexpr std::size_t kPutChunkBytes = 1 << 20;

constexpr db::Query kFindObject{"find_stored_object",
                                "SELECT content, size, modified_us FROM storage_objects WHERE bucket = ?1 AND name = ?2"};
// Replacing an object changes the id in content as well as the size, so readers of the row move to
// the new bytes all at once when the transaction commits.
constexpr db::Query kSaveObject{
    "save_stored_object",
    "INSERT INTO storage_objects (bucket, name, content, size, modified_us) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (bucket, name) DO UPDATE SET content = excluded.content, size = excluded.size, "
    "modified_us = excluded.modified_us"};
constexpr db::Query kDeleteObject{"delete_stored_object",
                                  "DELETE FROM storage_objects WHERE bucket = ?1 AND name = ?2"};
// The prefix is compared literally, so a % or _ in a folder name is no wildcard as it would be
// with LIKE. A slash in what follows the prefix marks a deeper folder and drops the row: for
// "update/", the rest "old/b.exe" is left out.
constexpr db::Query kListFolder{
    "list_stored_folder",
    "SELECT substr(name, length(?2::text) + 1) AS entry FROM storage_objects "
    "WHERE bucket = ?1 AND left(name, length(?2::text)) = ?2::text "
    "AND strpos(substr(name, length(?2::text) + 1), '/') = 0 ORDER BY name LIMIT ?3"};

// Turns a connection without large objects into an exception, so callers can use the reference
// unchecked.
db::LargeObjects& large_objects(db::Connection& c) {
  auto* objects = c.large_objects();
  if (!objects) throw std::logic_error("this database keeps no large objects");
  return *objects;
}

// Microseconds since the epoch, the unit object() expects when it reads modified_us back.
std::int64_t now_micros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The bytes of one large object, each chunk read in a short transaction of
// its own, so that a slow download holds no connection between chunks. An
// object replaced meanwhile is unlinked: the read fails, and the reply ends
// short rather than mixing two versions.
class LargeObjectSource final : public http::ByteSource {
 public:
  LargeObjectSource(db::Database& database, std::int64_t id) : database_(database), id_(id) {}

  std::size_t read(std::uint64_t offset, char* into, std::size_t size) override {
    std::size_t got = 0;
    database_.read_transaction([&](db::Connection& c) { got = large_objects(c).read(id_, offset, into, size); });
    return got;
  }

 private:
  db::Database& database_;
  std::int64_t id_;
};

}  // namespace

std::optional<StoredObject> DatabaseBucketStore::object(std::string_view bucket, std::string_view name) const {
  if (!find(bucket) || !valid_object_name(name)) return std::nullopt;
  std::optional<db::Row> row;
  database_.read_transaction(
      [&](db::Connection& c) { row = c.query_one(kFindObject, {std::string(bucket), std::string(name)}); });
  if (!row) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(row->integer("size"));
  const auto content = row->integer("content");
  StoredObject found;
  found.size = size;
  // The system clock's own tick differs between platforms, so the stored microseconds are cast to
  // it explicitly.
  found.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(row->integer("modified_us"))));
  char tag[48];
  // Size and large object id in hex: 4096 bytes in object 255 give "1000-ff". A replacement of
  // equal size still changes the tag, as store creates a new large object. Two 16-digit numbers,
  // the dash and the ending zero take 34 of the 48 bytes.
  std::snprintf(tag, sizeof tag, "%llx-%llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(content));
  found.tag = tag;
  // No content is read yet: the source fetches it by id when asked. It refers to the database,
  // which must outlive the reply.
  found.content = http::FileSlice{{}, 0, size, std::make_shared<LargeObjectSource>(database_, content)};
  return found;
}

bool DatabaseBucketStore::exists(db::Connection& c, std::string_view bucket, std::string_view name) const {
  if (!find(bucket) || !valid_object_name(name)) return false;
  // Asked on the caller's connection, so it sees what that transaction has already written.
  return c.query_one(kFindObject, {std::string(bucket), std::string(name)}).has_value();
}

std::optional<std::string> DatabaseBucketStore::read(std::string_view bucket, std::string_view name) const {
  if (!find(bucket) || !valid_object_name(name)) return std::nullopt;
  std::optional<std::string> bytes;
  database_.read_transaction([&](db::Connection& c) {
    // Starting from nothing means that a second run of this callback could not return bytes found
    // by an earlier one.
    bytes.reset();
    const auto row = c.query_one(kFindObject, {std::string(bucket), std::string(name)});
    if (!row) return;
    std::string all(static_cast<std::size_t>(row->integer("size")), '\0');
    const auto got = large_objects(c).read(row->integer("content"), 0, all.data(), all.size());
    // The buffer was sized from the row, so a short read would otherwise pass off trailing zeros
    // as content.
    if (got != all.size()) throw std::runtime_error("stored object shorter than its row says: " + std::string(name));
    bytes = std::move(all);
  });
  return bytes;
}

// Needs a transaction opened by the caller, since the large object and its row must stand or fall
// together. The row is written last because the size is known once fill returns.
void DatabaseBucketStore::store(db::Connection& c, std::string_view bucket, std::string_view name, const Fill& fill) {
  check_name(bucket, name);
  auto& objects = large_objects(c);
  const auto id = objects.create();
  const auto size = fill(objects, id);
  c.execute(kSaveObject, {std::string(bucket), std::string(name), id, static_cast<std::int64_t>(size), now_micros()});
}

void DatabaseBucketStore::store(std::string_view bucket, std::string_view name, const Fill& fill) {
  // Checked before the transaction opens, so a bad name costs no connection; the other overload
  // checks again for callers that come with their own.
  check_name(bucket, name);
  // A failure anywhere rolls back the large object with the row: nothing is left half written.
  database_.transaction([&](db::Connection& c) { store(c, bucket, name, fill); });
}

namespace {
// The lambda keeps a view, not a copy. That holds because put runs it before returning, while the
// caller's bytes still exist; a Fill stored for later would dangle.
DatabaseBucketStore::Fill whole(std::string_view bytes) {
  return [bytes](db::LargeObjects& objects, std::int64_t id) {
    objects.append(id, bytes);
    return static_cast<std::uint64_t>(bytes.size());
  };
}
}  // namespace

void DatabaseBucketStore::put(std::string_view bucket, std::string_view name, std::string_view bytes) {
  store(bucket, name, whole(bytes));
}

void DatabaseBucketStore::put(db::Connection& c, std::string_view bucket, std::string_view name,
                              std::string_view bytes) {
  // Goes straight to the overload that opens no transaction, so the caller's commit or rollback
  // decides.
  store(c, bucket, name, whole(bytes));
}

void DatabaseBucketStore::put_file(std::string_view bucket, std::string_view name,
                                   const std::filesystem::path& source) {
  store(bucket, name, [&](db::LargeObjects& objects, std::int64_t id) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + source.string());
    std::string chunk(kPutChunkBytes, '\0');
    std::uint64_t size = 0;
    // A last, short read sets the stream's end and fail flags but still reports its bytes, so they
    // are appended before the loop ends. A file of 2.5 MiB goes as 1, 1 and 0.5 MiB; one of
    // exactly 2 MiB ends on a read of 0 bytes.
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0) break;
      objects.append(id, std::string_view(chunk.data(), got));
      size += got;
    }
    // The loop ends alike on end of file and on a read error. bad() tells them apart, and throwing
    // rolls back the part already appended.
    if (in.bad()) throw std::runtime_error("cannot read " + source.string());
    return size;
  });
}

void DatabaseBucketStore::remove(std::string_view bucket, std::string_view name) {
  if (!find(bucket) || !valid_object_name(name)) return;
  // The row's trigger unlinks the large object.
  database_.transaction(
      [&](db::Connection& c) { c.execute(kDeleteObject, {std::string(bucket), std::string(name)}); });
}

std::vector<std::string> DatabaseBucketStore::list(std::string_view bucket, std::string_view folder,
                                                   std::size_t limit) const {
  std::vector<std::string> names;
  // The folder itself is not checked as an object name; it goes in as a bound parameter, and one
  // that matches nothing gives an empty list.
  if (!find(bucket)) return names;
  database_.read_transaction([&](db::Connection& c) {
    // Cleared inside the callback, so a repeated run would not list names twice.
    names.clear();
    for (const auto& row :
         c.query(kListFolder, {std::string(bucket), std::string(folder), static_cast<std::int64_t>(limit)})) {
      names.push_back(row.text("entry"));
    }
  });
  return names;
}

}  // namespace calvora::storage
