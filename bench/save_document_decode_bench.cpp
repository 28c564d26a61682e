// save_document argument decoding for a 40 MiB document (its bytes arrive as a
// JSON array of numbers) beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shell/commands/save_document_arguments.h"

namespace {

// The size is the command's own limit, so changing that constant moves both benchmarks together.
constexpr std::size_t kDocumentBytes = calvora::commands::kMaxDocumentSize;

const std::vector<std::uint8_t>& document() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kDocumentBytes);
    // A fixed seed gives the same bytes on each run, and so the same number of decimal digits and
    // the same JSON length.
    std::mt19937 random(7);
    for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
    return b;
  }();
  return bytes;
}

const std::vector<std::uint8_t>& arguments_json() {
  static const std::vector<std::uint8_t> body = [] {
    std::string json = R"({"name":"Calvora-brand-kit.zip","bytes":[)";
    // A byte takes at most three digits and a comma, so four characters per byte, plus 64 for the
    // wrapper, hold the whole text without regrowing the string.
    json.reserve(kDocumentBytes * 4 + 64);
    bool first = true;
    for (auto byte : document()) {
      if (!first) json += ',';
      first = false;
      json += std::to_string(byte);
    }
    json += "]}";
    return std::vector<std::uint8_t>(json.begin(), json.end());
  }();
  return body;
}

void BM_DecodeSaveDocumentArguments(benchmark::State& state) {
  // Fetched before the loop, so that building the JSON is not timed.
  const auto& body = arguments_json();
  for (auto _ : state) {
    auto args = calvora::commands::read_save_document_arguments(body);
    if (!args.ok() || args.value().bytes.size() != kDocumentBytes) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(args);
  }
  // Throughput counts decoded bytes, not JSON text, so it compares directly with BM_PlainCopy;
  // json_MiB shows the larger input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocumentBytes));
  state.counters["json_MiB"] = static_cast<double>(body.size()) / (1 << 20);
}

void BM_PlainCopy(benchmark::State& state) {
  const auto& bytes = document();
  for (auto _ : state) {
    // A fresh vector per iteration puts allocation and zero-filling in the timing beside the
    // memcpy.
    std::vector<std::uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocumentBytes));
}

BENCHMARK(BM_DecodeSaveDocumentArguments)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
