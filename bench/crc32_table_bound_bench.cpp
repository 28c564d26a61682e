// What table-driven CRC-32 can reach on this machine, beside zlib's crc32 on the
// same bytes: the page's CRC (slicing over 32-bit words, one table read per
// byte) cannot beat the same method compiled ahead of time without bounds
// checks. zlib here reads tables too (no carry-less multiply in its build), but
// over 64-bit words in several independent lanes. Prints MB/s for slicing by 8,
// slicing by 16 and zlib, medians of interleaved rounds over the brand kit
// bench's 32 MiB.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBytes = 32u << 20;
constexpr int kRounds = 9;
constexpr std::uint32_t kPolynomial = 0xEDB88320u;
constexpr std::uint32_t kSeed = 20250102;

std::array<std::array<std::uint32_t, 256>, 16> tables;

void make_tables() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = value & 1 ? (value >> 1) ^ kPolynomial : value >> 1;
    tables[0][i] = value;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) tables[k][i] = tables[0][tables[k - 1][i] & 0xFF] ^ (tables[k - 1][i] >> 8);
  }
}

std::uint32_t word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The four table reads of one 32-bit word, from table `top` down.
std::uint32_t slice(std::uint32_t w, std::size_t top) {
  const auto& t = tables;
  return t[top][w & 0xFF] ^ t[top - 1][(w >> 8) & 0xFF] ^ t[top - 2][(w >> 16) & 0xFF] ^ t[top - 3][w >> 24];
}

template <std::size_t kStep>
std::uint32_t sliced(const std::uint8_t* p, std::size_t n) {
  std::uint32_t r = ~0u;
  for (; n >= kStep; p += kStep, n -= kStep) {
    std::uint32_t next = slice(word(p) ^ r, kStep - 1);
    for (std::size_t w = 1; w < kStep / 4; ++w) next ^= slice(word(p + 4 * w), kStep - 1 - 4 * w);
    r = next;
  }
  for (; n > 0; --n) r = tables[0][(r ^ *p++) & 0xFF] ^ (r >> 8);
  return ~r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::vector<std::uint8_t> bytes(kBytes);
  std::uint32_t state = kSeed;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  make_tables();
  std::vector<double> by8, by16, zlib;
  std::uint32_t a = 0, b = 0, c = 0;
  const auto time = [](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (int round = 0; round < kRounds; ++round) {
    by8.push_back(time([&] { a = sliced<8>(bytes.data(), bytes.size()); }));
    by16.push_back(time([&] { b = sliced<16>(bytes.data(), bytes.size()); }));
    zlib.push_back(time([&] { c = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))); }));
  }
  if (a != c || b != c) {
    std::fprintf(stderr, "the table-driven CRC disagrees with zlib\n");
    return 1;
  }
  const auto mbs = [](const std::vector<double>& t) { return kBytes / 1e6 / median(t); };
  std::printf("%.0f %.0f %.0f %s\n", mbs(by8), mbs(by16), mbs(zlib), zlibVersion());
  return 0;
}
