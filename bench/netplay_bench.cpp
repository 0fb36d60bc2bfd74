// The lockstep step's slice hash over one frame's 273 committed guest pages, against the
// same FNV word loop over a host buffer of 273 pages, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "netplay/lockstep_hash.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// Fills guest slice 1 and a host buffer with the same byte pattern and times a hash over each,
// reporting throughput from the 1,118,208 bytes an iteration covers. CommitSliceOnce has to run
// before the guest hash, because it reserves and commits the pages being read.
constexpr uint32_t kPages = 273;
constexpr uint32_t kPageSize = 4096;
// Slice 1 starts at page 289.
constexpr uint32_t kSliceStart = (16 + kPages) * kPageSize;

void CommitSliceOnce() {
  static const bool ready = [] {
    if (!memory::Reserve() || !memory::Commit(kSliceStart, kPages * kPageSize)) std::abort();
    // Writing the pattern also touches every page before timing starts.
    for (uint32_t i = 0; i < kPages * kPageSize; ++i)
      memory::Base()[kSliceStart + i] = static_cast<uint8_t>(i * 7);
    return true;
  }();
  (void)ready;
}

void BM_NetplaySliceHash(benchmark::State& state) {
  CommitSliceOnce();
  uint64_t hash = netplay::kHashSeed;
  for (auto _ : state) {
    // Each result seeds the next call, which chains the iterations together.
    hash = netplay::HashGuestMemorySlice(1, hash);
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPages * kPageSize);
}
BENCHMARK(BM_NetplaySliceHash);

void BM_HostWordHash(benchmark::State& state) {
  std::vector<uint8_t> buffer(kPages * kPageSize);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7);
  uint64_t hash = netplay::kHashSeed;
  for (auto _ : state) {
    // The buffer is exactly 139,776 words of 8 bytes, so no tail is left over.
    for (size_t at = 0; at < buffer.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, buffer.data() + at, 8);
      // The unsigned product wraps modulo 2^64.
      hash = (hash ^ word) * 0x100000001b3;
    }
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPages * kPageSize);
}
BENCHMARK(BM_HostWordHash);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_NetplaySliceHash", "BM_HostWordHash"}});
}
