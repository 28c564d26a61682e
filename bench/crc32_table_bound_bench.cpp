// What table-driven CRC-32 can reach on this machine, beside zlib's crc32 on the
// same bytes: the page's CRC (32-bit words in eight lanes, two reads of 16-bit
// tables per word) cannot beat the same method compiled ahead of time without
// bounds checks. Slicing by 8 and by 16 (one read of an 8-bit table per byte)
// are the classic layouts. zlib here reads tables too (no carry-less multiply
// in its build), but over 64-bit words in several independent lanes. Prints
// MB/s for slicing by 8, slicing by 16, the page's lanes and zlib, medians of
// interleaved rounds over the brand kit bench's 32 MiB.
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

// The page's layout: word k in lane k mod 8, each lane's register advanced over
// a block of 32 bytes by two reads of 65,536-entry tables (low and high half).
constexpr std::size_t kLanes = 8;
constexpr std::size_t kBlock = kLanes * 4;
std::vector<std::uint32_t> lane_table(2u << 16);

std::uint32_t advance(std::uint32_t r, std::size_t n) {
  for (; n > 0; --n) r = tables[0][r & 0xFF] ^ (r >> 8);
  return r;
}

void make_lane_table() {
  for (std::uint32_t v = 0; v < (1u << 16); ++v) {
    lane_table[v] = advance(v, kBlock);
    lane_table[(1u << 16) + v] = advance(v << 16, kBlock);
  }
}

std::uint32_t lanes(const std::uint8_t* p, std::size_t n) {
  const std::uint32_t* __restrict t = lane_table.data();
  std::uint32_t c[kLanes] = {~0u};
  const std::size_t blocks = n / kBlock;
  for (std::size_t b = 0; b + 1 < blocks; ++b, p += kBlock) {
    // Unrolled, so that the lanes' registers stay in registers (as in the page's code).
    std::uint32_t x[kLanes];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < kLanes; ++k) x[k] = c[k] ^ word(p + 4 * k);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < kLanes; ++k) c[k] = t[x[k] & 0xFFFF] ^ t[(1u << 16) + (x[k] >> 16)];
  }
  std::uint32_t r = 0;
  if (blocks > 0) {
    for (std::size_t k = 0; k < kLanes; ++k) r = advance(r ^ c[k] ^ word(p + 4 * k), 4);
    p += kBlock;
  } else {
    r = ~0u;
  }
  for (std::size_t rest = n % kBlock; rest > 0; --rest) r = tables[0][(r ^ *p++) & 0xFF] ^ (r >> 8);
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
  make_lane_table();
  std::vector<double> by8, by16, by_lanes, zlib;
  std::uint32_t a = 0, b = 0, l = 0, c = 0;
  const auto time = [](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (int round = 0; round < kRounds; ++round) {
    by8.push_back(time([&] { a = sliced<8>(bytes.data(), bytes.size()); }));
    by16.push_back(time([&] { b = sliced<16>(bytes.data(), bytes.size()); }));
    by_lanes.push_back(time([&] { l = lanes(bytes.data(), bytes.size()); }));
    zlib.push_back(time([&] { c = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))); }));
  }
  if (a != c || b != c || l != c) {
    std::fprintf(stderr, "the table-driven CRC disagrees with zlib\n");
    return 1;
  }
  const auto mbs = [](const std::vector<double>& t) { return kBytes / 1e6 / median(t); };
  std::printf("%.0f %.0f %.0f %.0f %s\n", mbs(by8), mbs(by16), mbs(by_lanes), mbs(zlib), zlibVersion());
  return 0;
}
