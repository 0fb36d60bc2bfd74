// cpu::RepMovs on its block path against memcpy of the same number of bytes between two
// host buffers, for a few sizes, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "runtime/cpu.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// Times cpu::RepMovs over guest memory and std::memcpy over host vectors at 64 bytes, 4 KiB and 1
// MiB, and reports both as bytes per second. Guest reserves and commits the two ranges once; the
// largest size fills them exactly, so a larger Arg needs a larger kMaxBytes. The empty list in
// main pairs no benchmarks with each other.
constexpr uint32_t kSource = 0x01000000;
constexpr uint32_t kDestination = 0x02000000;
constexpr uint32_t kMaxBytes = 1u << 20;

uint8_t* Guest() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kSource, kMaxBytes) ||
        !memory::Commit(kDestination, kMaxBytes)) {
      std::abort();
    }
    return memory::Base();
  }();
  return mem;
}

void BM_RepMovsBlock(benchmark::State& state) {
  uint8_t* mem = Guest();
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  X86Context ctx{};
  for (auto _ : state) {
    // A rep movs uses up its registers, so each iteration sets them again; 4096 bytes make ecx
    // 1024 dwords.
    ctx.esi = kSource;
    ctx.edi = kDestination;
    ctx.ecx = bytes / 4;
    cpu::RepMovs(ctx, mem, 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_RepMovsBlock)->Arg(64)->Arg(4096)->Arg(kMaxBytes);

void BM_Memcpy(benchmark::State& state) {
  // Made on the first run and kept for the later sizes.
  static std::vector<uint8_t>* from = new std::vector<uint8_t>(kMaxBytes, 1);
  static std::vector<uint8_t>* to = new std::vector<uint8_t>(kMaxBytes);
  const size_t bytes = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::memcpy(to->data(), from->data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(kMaxBytes);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {});
}
