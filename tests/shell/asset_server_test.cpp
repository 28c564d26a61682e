/*
 * Checks how embedded Brotli files become responses: exact paths give the plain bytes with their
 * content type, unknown paths give 404, and entries that do not decode to what they declare give
 * 500. AssetTable compresses sample texts and records their sizes and checksums, and an
 * AssetServer is built over its entries. The entries point into memory the table owns, so a test
 * can damage a stream before or between requests. Whether the next answer changes then shows if
 * the server decoded again or used a kept copy.
 */
#include "shell/assets/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets/checksum.h"

namespace calvora::assets {
namespace {

constexpr std::string_view kPolicy = "default-src 'self'";
constexpr int kTestQuality = 5;

// Borrows the characters without copying, so the text must outlive the span.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A small asset table owned by the test, so entries can be damaged on purpose.
class AssetTable {
 public:
  // The reference points into a vector that the next add may reallocate, so callers change the
  // entry before adding another.
  EmbeddedAsset& add(std::string_view path, std::string_view plain) {
    auto& compressed = data_.emplace_back(BrotliEncoderMaxCompressedSize(plain.size()));
    // Goes in as the room available and comes back as the number of bytes written.
    std::size_t size = compressed.size();
    EXPECT_TRUE(BrotliEncoderCompress(kTestQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      bytes_of(plain).data(), &size, compressed.data()));
    // Has to come before the entry is made, which records this size; shrinking leaves the data
    // where it is.
    compressed.resize(size);
    paths_.emplace_back(path);
    return assets_.emplace_back(
        EmbeddedAsset{paths_.back(), compressed.data(), compressed.size(), plain.size(), crc32_of(bytes_of(plain))});
  }
  std::vector<unsigned char>& data(std::size_t index) { return data_[index]; }
  std::span<const EmbeddedAsset> assets() const { return assets_; }

 private:
  // Deques, because appending to one does not move its elements: the entries keep pointers to
  // these bytes and views of these paths. In a vector of strings, growth would move short paths
  // and leave their views dangling.
  std::deque<std::vector<unsigned char>> data_;
  std::deque<std::string> paths_;
  // A vector, since the server takes a contiguous span. Add every entry before calling assets(),
  // because growth can invalidate a span already handed out.
  std::vector<EmbeddedAsset> assets_;
};

const std::string kIndex = "<!doctype html><title>Calvora Reseller</title><script src=app.js></script>";
const std::string kStyle = "body { font-family: Inter, sans-serif; }";
const std::string kScript = "console.log('\xe2\x9c\x93');";
// The length is given because the text holds a zero byte, at which a plain C string would end
// after four characters.
const std::string kFont = std::string("wOF2\0\x01\xff", 7);

class AssetServerTest : public ::testing::Test {
 protected:
  AssetServerTest() {
    // The order matters: tests reach the streams by index, 0 for index.html, 1 for style.css and 2
    // for app.js.
    table_.add("index.html", kIndex);
    table_.add("style.css", kStyle);
    table_.add("app.js", kScript);
    table_.add("fonts/inter-latin.woff2", kFont);
    table_.add("empty.json", "");
  }
  AssetServer server() const { return AssetServer(table_.assets(), std::string(kPolicy)); }

  AssetTable table_;
};

struct ServeCase {
  std::string path;
  std::string body;
  std::string content_type;
  bool has_policy;
};

class AssetServerServeTest : public AssetServerTest, public ::testing::WithParamInterface<ServeCase> {};

TEST_P(AssetServerServeTest, ServesThePlainBytes) {
  const auto response = server().serve(GetParam().path);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, GetParam().body);
  EXPECT_EQ(response.content_type, GetParam().content_type);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // The whole list is compared, so the policy must be on the HTML page and no header may appear on
  // the other files.
  const Headers expected =
      GetParam().has_policy ? Headers{{"Content-Security-Policy", std::string(kPolicy)}} : Headers{};
  EXPECT_EQ(response.headers, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AssetServerServeTest,
    ::testing::Values(ServeCase{"/", kIndex, "text/html; charset=utf-8", true},
                      ServeCase{"/index.html", kIndex, "text/html; charset=utf-8", true},
                      ServeCase{"/style.css", kStyle, "text/css; charset=utf-8", false},
                      ServeCase{"/app.js", kScript, "text/javascript; charset=utf-8", false},
                      ServeCase{"/fonts/inter-latin.woff2", kFont, "font/woff2", false},
                      ServeCase{"/empty.json", "", "application/json", false}));

class AssetServerNotFoundTest : public AssetServerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(AssetServerNotFoundTest, Gets404) {
  const auto response = server().serve(GetParam());
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "Not found");
  EXPECT_TRUE(response.headers.empty());
}

// Most of these would reach an existing file if the server decoded, normalised, trimmed or ignored
// case, so they show that it matches paths exactly. The explicit length 12 keeps the zero byte
// after the 11 characters of "/index.html".
INSTANTIATE_TEST_SUITE_P(Paths, AssetServerNotFoundTest,
                         ::testing::Values("/nope.js", "", "index.html", "//index.html", "/../index.html",
                                           "/fonts/../index.html", "/fonts/..%2findex.html", "/./index.html",
                                           "/index.html?x=1", "/index.html#top", "/%69ndex.html", "/INDEX.HTML",
                                           "/fonts\\inter-latin.woff2", "\\index.html",
                                           std::string("/index.html\0", 12), "/fonts/", "/fonts",
                                           "/__ipc/save_document"));

TEST_F(AssetServerTest, DamagedStreamIsA500AndNeverServed) {
  auto& data = table_.data(1);
  // An XOR with a nonzero value is certain to change the byte, whatever the encoder wrote there.
  data[data.size() / 2] ^= 0x5a;
  const auto response = server().serve("/style.css");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body.find(kStyle), std::string::npos);
  EXPECT_TRUE(response.headers.empty());
}

TEST_F(AssetServerTest, ChecksumMismatchIsA500) {
  // A stream that decodes "successfully" to the wrong bytes: Brotli alone
  // would not notice.
  auto other = table_.add("other.css", "body { color: red; }    ");
  AssetTable swapped;
  auto& entry = swapped.add("style.css", kStyle);
  // The stream and size still fit kStyle; only the checksum belongs to the other text, so no other
  // check can catch it.
  entry.crc32 = other.crc32;
  const auto response = AssetServer(swapped.assets(), std::string(kPolicy)).serve("/style.css");
  EXPECT_EQ(response.status, 500);
  EXPECT_NE(response.body.find("checksum"), std::string::npos) << response.body;
}

TEST_F(AssetServerTest, WrongPlainSizeIsA500) {
  AssetTable table;
  // One byte too many and one too few: the declared size has to match the decoded size exactly,
  // even when stream and checksum are right.
  table.add("a.css", kStyle).plain_size = kStyle.size() + 1;
  table.add("b.css", kStyle).plain_size = kStyle.size() - 1;
  const AssetServer server(table.assets(), std::string(kPolicy));
  EXPECT_EQ(server.serve("/a.css").status, 500);
  EXPECT_EQ(server.serve("/b.css").status, 500);
}

TEST_F(AssetServerTest, TruncatedStreamIsA500) {
  AssetTable table;
  // Only the recorded length shrinks. The last two bytes are still in memory, so this also shows
  // that decoding stops at the recorded length.
  table.add("a.css", kStyle).compressed_size -= 2;
  EXPECT_EQ(AssetServer(table.assets(), std::string(kPolicy)).serve("/a.css").status, 500);
}

TEST_F(AssetServerTest, KeepsEachFileAfterItsFirstDecode) {
  // One server serves both requests, as the kept copy belongs to it. Without this->, the name
  // would mean the variable being declared.
  const auto server = this->server();
  ASSERT_EQ(server.serve("/app.js").body, kScript);
  auto& data = table_.data(2);
  std::fill(data.begin(), data.end(), 0);  // the compressed copy is no longer read
  EXPECT_EQ(server.serve("/app.js").body, kScript);
}

TEST_F(AssetServerTest, DecodesALargeFileOnEachRequestWithoutKeepingIt) {
  AssetTable table;
  // One byte over the limit, the smallest size that must not be kept.
  std::string script(kKeptFileLimit + 1, ';');
  // Puts a letter at every 97th place, 'a' at 0, 't' at 97 (97 % 26 is 19), 'm' at 194, so that
  // lost or shifted output shows up in the comparison.
  for (std::size_t i = 0; i < script.size(); i += 97) script[i] = static_cast<char>('a' + i % 26);
  table.add("app.js", script);
  table.add("style.css", kStyle);
  const AssetServer server(table.assets(), std::string(kPolicy));
  ASSERT_EQ(server.serve("/app.js").body, script);
  EXPECT_EQ(server.serve("/app.js").body, script);
  // Damaged after two good requests: a kept copy would still be served; the next request
  // reads the embedded bytes again and refuses them.
  auto& data = table.data(0);
  data[data.size() / 2] ^= 0x5a;
  EXPECT_EQ(server.serve("/app.js").status, 500);
  EXPECT_EQ(server.serve("/style.css").body, kStyle);
}

TEST_F(AssetServerTest, AFailedDecodeIsNotKept) {
  const auto server = this->server();
  auto& data = table_.data(0);
  const auto original = data;
  data[data.size() / 2] ^= 0x5a;
  ASSERT_EQ(server.serve("/").status, 500);
  // The saved copy has the same length, so it fits the buffer that the entry points to.
  data = original;
  EXPECT_EQ(server.serve("/").body, kIndex);
}

TEST_F(AssetServerTest, ServesFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  const auto server = this->server();
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> good(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Every thread starts with index.html, so the first decode of a file is likely to be asked
        // for by several at once.
        const auto response = server.serve(i % 2 == 0 ? "/index.html" : "/style.css");
        good[t] += response.status == 200 && response.body == (i % 2 == 0 ? kIndex : kStyle);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kRounds);
}

}  // namespace
}  // namespace calvora::assets
