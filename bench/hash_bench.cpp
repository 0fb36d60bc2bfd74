// The key hash over 4 MB, against XXH3-64 and memcpy of the same bytes.

#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include "bench/baseline_reporter.h"
#include "gpu/shadergen/hash.h"

namespace {

// Measures the throughput of Hash64, XXH3_64bits and memcpy over one shared buffer of 4,194,304
// bytes. Input fills it on first use, and each benchmark reports iterations times kBytes as bytes
// processed. The runner gets no baseline pairs.
constexpr size_t kBytes = size_t{4} << 20;

const std::vector<uint8_t>& Input() {
  // The vector is held by pointer and not deleted, so no destructor runs for it at exit.
  static const std::vector<uint8_t>* input = [] {
    // With a fixed seed the standard generator gives the same bytes in every run.
    std::mt19937 random(3);
    auto* bytes = new std::vector<uint8_t>(kBytes);
    for (auto& b : *bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }();
  return *input;
}

void BM_Hash64(benchmark::State& state) {
  const std::vector<uint8_t>& in = Input();
  for (auto _ : state)
    benchmark::DoNotOptimize(qv::gpu::Hash64(in.data(), in.size(), qv::gpu::kHashSeed));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Hash64);

void BM_Xxh3_64(benchmark::State& state) {
  const std::vector<uint8_t>& in = Input();
  for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(in.data(), in.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Xxh3_64);

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t>& in = Input();
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kBytes);
    benchmark::DoNotOptimize(out.data());
    // The copy is not read afterwards; exposing its pointer and clobbering memory keeps the
    // compiler from dropping it.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {});
}
