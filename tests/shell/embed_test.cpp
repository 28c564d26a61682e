/*
 * These tests check the asset packer from both ends. Packed assets are decoded again and compared
 * with the plain bytes, size and checksum, and the C++ source rendered from them is read back by a
 * small literal parser and compared with the compressed bytes. The same list of sample assets
 * feeds both checks. The remaining tests cover source size, repeatable rendering and the paths and
 * tables that must be refused.
 */
#include "tools/embed/asset_packer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "shell/assets/brotli_decode.h"
#include "shell/assets/checksum.h"

namespace calvora::embed {
namespace {

std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The fixed seed makes the bytes the same on each run and each call. The cast keeps the low 8 bits
// of each 32-bit number.
std::vector<unsigned char> random_bytes(std::size_t count) {
  std::mt19937 generator(7);
  std::vector<unsigned char> bytes(count);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
  return bytes;
}

// Gives 768 bytes, the values 0 to 255 three times over.
std::vector<unsigned char> every_byte_value() {
  std::vector<unsigned char> bytes;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<unsigned char>(value));
  }
  return bytes;
}

struct PackCase {
  std::string label;
  std::string path;
  std::vector<unsigned char> plain;
};

const std::vector<PackCase>& pack_cases() {
  // Built once, on the first call. The split literals matter: "?" "?=" keeps a trigraph out of
  // this source, and "\x01" "7" stops the hex escape from swallowing the digit. The explicit
  // length 6 is needed because the fifth byte is NUL, where a plain C string would end.
  static const std::vector<PackCase> cases{
      {"empty", "empty.css", {}},
      {"html", "index.html", bytes_of("<!doctype html>\n<p class=\"x\">?" "?= \\ \" caf\xc3\xa9</p>\n")},
      {"every_byte_value", "fonts/all.woff2", every_byte_value()},
      {"digits_after_escapes", "a.js", bytes_of(std::string("\x01" "7\x02" "0\x00" "1", 6))},
      {"one_mebibyte_random", "calvora-logo.png", random_bytes(1 << 20)},
  };
  return cases;
}

// The bytes of each `const unsigned char kDataN[] = "..." "...";` in order,
// read back with C++'s own escape rules for the forms the packer writes.
std::vector<std::vector<unsigned char>> literals_in(const std::string& source) {
  std::vector<std::vector<unsigned char>> literals;
  std::size_t at = 0;
  // The marker is five characters long, so the position moves on by 5 to land after the line
  // break. After a list has been read, the search resumes at its semicolon.
  while ((at = source.find("[] =\n", at)) != std::string::npos) {
    std::vector<unsigned char> bytes;
    at += 5;
    while (true) {
      while (source[at] == ' ' || source[at] == '\n') ++at;
      // Tested only between literals, so a semicolon inside quotes is still read as data.
      if (source[at] == ';') break;
      if (source[at] != '"') throw std::runtime_error("unexpected character in a literal list");
      ++at;
      while (source[at] != '"') {
        if (source[at] != '\\') {
          bytes.push_back(static_cast<unsigned char>(source[at++]));
          continue;
        }
        const char next = source[at + 1];
        if (next >= '0' && next <= '7') {
          std::size_t digits = 0;
          unsigned value = 0;
          // An octal escape takes at most three digits. In \0017 the loop reads 0, 0, 1 and yields
          // byte 1, leaving the 7 as a character of its own; a packer that wrote \1 before that 7
          // would be read as \17, which is 15.
          while (digits < 3 && source[at + 1 + digits] >= '0' && source[at + 1 + digits] <= '7') {
            value = value * 8 + (source[at + 1 + digits] - '0');
            ++digits;
          }
          bytes.push_back(static_cast<unsigned char>(value));
          at += 1 + digits;
        } else if (next == '"' || next == '\\' || next == '?') {
          bytes.push_back(static_cast<unsigned char>(next));
          at += 2;
        } else {
          // Escapes outside the forms handled above stop the test, so a new form in the packer's
          // output cannot be misread without notice.
          throw std::runtime_error(std::string("unexpected escape \\") + next);
        }
      }
      ++at;
    }
    literals.push_back(std::move(bytes));
  }
  return literals;
}

// The decoder is given the plain size recorded by the packer, so a wrong size can show up here as
// well as in the direct comparison. The empty asset takes the same route.
TEST(EmbedTest, PackedAssetsDecodeToThePlainBytesAndChecksum) {
  for (const auto& c : pack_cases()) {
    SCOPED_TRACE(c.label);
    const auto packed = pack_asset(c.path, c.plain);
    EXPECT_EQ(packed.path, c.path);
    EXPECT_EQ(packed.plain_size, c.plain.size());
    EXPECT_EQ(packed.crc32, assets::crc32_of(c.plain));
    const auto decoded = assets::brotli_decode(packed.compressed, packed.plain_size);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), std::string(c.plain.begin(), c.plain.end()));
  }
}

// 0xCBF43926 is the well-known CRC-32 check value for the digits 1 to 9, and no input at all gives
// 0.
TEST(EmbedTest, ChecksumIsTheStandardCrc32) {
  const std::string_view check = "123456789";
  EXPECT_EQ(assets::crc32_of({reinterpret_cast<const unsigned char*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(assets::crc32_of({}), 0u);
}

TEST(EmbedTest, TableSourceHoldsEveryAssetByteForByte) {
  std::vector<PackedAsset> packed;
  for (const auto& c : pack_cases()) packed.push_back(pack_asset(c.path, c.plain));
  const auto source = render_asset_table(packed);

  const auto literals = literals_in(source);
  ASSERT_EQ(literals.size(), packed.size());
  for (std::size_t i = 0; i < packed.size(); ++i) {
    SCOPED_TRACE(packed[i].path);
    EXPECT_EQ(literals[i], packed[i].compressed);
    // The number in kDataN is the asset's position, which ties each row to its own literal. The
    // first case gives {"empty.css", kData0, then the compressed size, then 0, 0u}, since its
    // plain size and checksum are both zero.
    const std::string entry = "{\"" + packed[i].path + "\", kData" + std::to_string(i) + ", " +
                              std::to_string(packed[i].compressed.size()) + ", " +
                              std::to_string(packed[i].plain_size) + ", " + std::to_string(packed[i].crc32) + "u},";
    EXPECT_NE(source.find(entry), std::string::npos) << entry;
  }
  EXPECT_NE(source.find("#include \"shell/assets/embedded_asset.h\""), std::string::npos);
  EXPECT_NE(source.find("std::span<const EmbeddedAsset> embedded_assets()"), std::string::npos);
}

TEST(EmbedTest, TableSourceIsCompact) {
  // Escaped literals take about 3 source bytes per byte of incompressible
  // data; a comma list of hex values would take 5 and compile far slower.
  const auto packed = pack_asset("logo.png", random_bytes(1 << 20));
  const std::vector<PackedAsset> one{packed};
  // The multiplication runs first, giving a limit of 3.5 source bytes per compressed byte: 1000
  // bytes allow 3500. Grouping 7 / 2 would cut the factor to 3.
  EXPECT_LT(render_asset_table(one).size(), packed.compressed.size() * 7 / 2);
}

// The asset is packed once and rendered twice, so this compares the rendering step alone.
TEST(EmbedTest, TableSourceIsStableForTheSameInput) {
  const std::vector<PackedAsset> packed{pack_asset("index.html", bytes_of("<p>same</p>"))};
  EXPECT_EQ(render_asset_table(packed), render_asset_table(packed));
}

class EmbedBadPathTest : public ::testing::TestWithParam<std::string> {};

// The check is called directly and through pack_asset, so packing cannot skip it.
TEST_P(EmbedBadPathTest, IsRefused) {
  EXPECT_THROW(check_asset_path(GetParam()), std::invalid_argument);
  EXPECT_THROW(pack_asset(GetParam(), bytes_of("x")), std::invalid_argument);
}

// Covers empty segments, a leading or trailing slash, parent folders and characters outside the
// permitted set. The NUL case needs its length of 3, or the string would end after "a".
INSTANTIATE_TEST_SUITE_P(Paths, EmbedBadPathTest,
                         ::testing::Values("", "/index.html", "fonts/", "../index.html", "fonts/../x.css",
                                           "fonts//a.woff2", "a\\b.css", "a b.css", "a\"b.css", "caf\xc3\xa9.css",
                                           std::string("a\0b", 3), "a?.css"));

// The two assets hold different contents, so it is the shared path that makes the table invalid.
TEST(EmbedTest, RefusesAnEmptyTableAndDuplicatePaths) {
  EXPECT_THROW(render_asset_table({}), std::invalid_argument);
  const std::vector<PackedAsset> twice{pack_asset("a.css", bytes_of("a")), pack_asset("a.css", bytes_of("b"))};
  EXPECT_THROW(render_asset_table(twice), std::invalid_argument);
}

}  // namespace
}  // namespace calvora::embed
