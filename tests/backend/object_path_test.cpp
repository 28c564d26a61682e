/*
 * Checks how a requested object path becomes a file below a bucket folder, and how a Range header
 * becomes a span of that file's bytes. The path goes through two separate checks: one decodes the
 * text and refuses doubtful forms without touching the disk, the other resolves the result on the
 * file system, where symbolic links count. The range parser has three outcomes: send the whole
 * file, send one part, or report that no byte can be served.
 */
#include "backend/storage/object_path.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "backend/storage/byte_range.h"

namespace calvora::storage {
namespace {

namespace fs = std::filesystem;

TEST(ObjectPath, DecodesOnceAndRejectsEscapes) {
  struct Case {
    const char* encoded;
    std::optional<std::string> decoded;
  };
  // The rules apply to the decoded text, so "%2e%2e" is refused like "..". An encoded slash is
  // refused even though a plain one separates segments. Dots matter when they make up a whole
  // segment, which is why "a..b" passes, and empty segments are refused at the start, middle and
  // end.
  const Case cases[] = {
      {"reseller/version.json", "reseller/version.json"},
      {"update%20new%20calvora/Setup.exe", "update new calvora/Setup.exe"},
      {"%C3%BC.txt", "\xC3\xBC.txt"},
      {"a..b/c", "a..b/c"},
      {"%252e%252e/x", "%2e%2e/x"},  // decoded once: literal percent signs stay
      {"", std::nullopt},
      {"../secrets.json", std::nullopt},
      {"a/../../secrets.json", std::nullopt},
      {"%2e%2e/secrets.json", std::nullopt},
      {"a/%2E%2e/b", std::nullopt},
      {"./a", std::nullopt},
      {"a//b", std::nullopt},
      {"a/", std::nullopt},
      {"/a", std::nullopt},
      {"a%2fb", std::nullopt},
      {"a%2Fb", std::nullopt},
      {"a%5cb", std::nullopt},
      {"a\\b", std::nullopt},
      {"a%00b", std::nullopt},
      {"a%0ab", std::nullopt},
      {"a%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_object_path(c.encoded), c.decoded) << c.encoded;
  EXPECT_FALSE(decode_object_path(std::string(kMaxObjectPathBytes + 1, 'a')));
}

TEST(ObjectPath, BucketNames) {
  for (const char* good : {"calvora", "calvora-downloads", "a1"}) EXPECT_TRUE(valid_bucket_name(good)) << good;
  for (const char* bad : {"", "-a", "A", "a_b", "a/b", "..", "a b"}) EXPECT_FALSE(valid_bucket_name(bad)) << bad;
}

TEST(ObjectPath, SymbolicLinksCannotLeaveTheBucket) {
  // The process id keeps runs at the same time apart, and the folder is cleared first in case an
  // earlier run with that id left it behind.
  const auto root = fs::temp_directory_path() / ("object-path-test-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bucket/inner");
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside/secret.txt") << "x";
  std::ofstream(root / "bucket/inner/ok.txt") << "x";
  fs::create_directory_symlink(root / "outside", root / "bucket/link");
  fs::create_directory_symlink(root / "bucket/inner", root / "bucket/alias");

  EXPECT_TRUE(object_file(root / "bucket", "inner/ok.txt"));
  EXPECT_TRUE(object_file(root / "bucket", "alias/ok.txt")) << "a link that stays inside is fine";
  // The file exists, so the refusal comes from where the link leads and not from a missing file.
  EXPECT_FALSE(object_file(root / "bucket", "link/secret.txt"));
  // Refused here as well, without decode_object_path having run first.
  EXPECT_FALSE(object_file(root / "bucket", "../outside/secret.txt"));
  fs::remove_all(root);
}

TEST(ByteRange, ParsesSingleRanges) {
  constexpr std::uint64_t kSize = 1000;
  struct Case {
    const char* header;
    RangeKind kind;
    std::uint64_t first;
    std::uint64_t length;
  };
  // With 1000 bytes the last offset is 999. "900-5000" is clipped to it and gives 100 bytes,
  // "-100" means the last 100 and starts at 900, and "-5000" covers the file but stays partial. A
  // start at 1000 is unsatisfiable. Reversed, multiple or unreadable ranges fall back to the whole
  // file, as does a number too large for 64 bits.
  const Case cases[] = {
      {"", RangeKind::whole, 0, 0},
      {"bytes=0-0", RangeKind::partial, 0, 1},
      {"bytes=0-499", RangeKind::partial, 0, 500},
      {"bytes=500-", RangeKind::partial, 500, 500},
      {"bytes=999-", RangeKind::partial, 999, 1},
      {"bytes=900-5000", RangeKind::partial, 900, 100},
      {"bytes=-100", RangeKind::partial, 900, 100},
      {"bytes=-5000", RangeKind::partial, 0, 1000},
      {"bytes=1000-", RangeKind::unsatisfiable, 0, 0},
      {"bytes=-0", RangeKind::unsatisfiable, 0, 0},
      {"bytes=5-4", RangeKind::whole, 0, 0},
      {"bytes=0-1,4-5", RangeKind::whole, 0, 0},
      {"bytes=a-b", RangeKind::whole, 0, 0},
      {"bytes=-", RangeKind::whole, 0, 0},
      {"bytes=+1-2", RangeKind::whole, 0, 0},
      {"items=0-1", RangeKind::whole, 0, 0},
      {"bytes=99999999999999999999-", RangeKind::whole, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = parse_range(c.header, kSize);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // The zeros in the other rows are fillers and are not compared.
    if (c.kind == RangeKind::partial) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.length, c.length) << c.header;
    }
  }
  // An empty file has no byte to send, so even a range from 0 is unsatisfiable.
  EXPECT_EQ(parse_range("bytes=-1", 0).kind, RangeKind::unsatisfiable);
  EXPECT_EQ(parse_range("bytes=0-", 0).kind, RangeKind::unsatisfiable);
}

}  // namespace
}  // namespace calvora::storage
