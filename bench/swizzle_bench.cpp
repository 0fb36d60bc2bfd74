// game::TexelsSwizzle of a 512 x 512 texture of 32-bit texels in guest memory against a host
// loop with a host bit-spread table writing the same swizzled layout in host memory.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/texel_swizzle.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kSide = 512;
// 512 * 512 * 4 = 0x100000 bytes, so the destination starts at 0x10100000, directly after the
// source. One commit of 2 * kBytes covers both and ends well below the heap.
constexpr uint32_t kBytes = kSide * kSide * 4;
constexpr uint32_t kSource = 0x10000000;
constexpr uint32_t kDestination = kSource + kBytes;
constexpr uint32_t kHeap = 0x10800000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kStackTop = 0x10900000;
constexpr uint32_t kStackSize = 0x10000;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// The multiplier is odd, so multiplying modulo 2^32 gives each index a different texel. Both
// benchmarks read this same pattern.
std::vector<uint32_t> Texels() {
  std::vector<uint32_t> texels(kSide * kSide);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = i * 2654435761u;
  return texels;
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kSource, 2 * kBytes) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(0x340000, 0x20000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    // Built once during setup, so its cost stays out of the timed loop, as the host's own table
    // does.
    game::BitSpreadTableCreate(g);
    const std::vector<uint32_t> texels = Texels();
    std::memcpy(base + kSource, texels.data(), kBytes);
    return base;
  }();
  return mem;
}

void BM_TexelsSwizzle512(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  Env g{ctx, mem};
  for (auto _ : state) {
    game::TexelsSwizzle(g, kSide, kSide, kDestination, kSource, 32, kSide * 4);
    benchmark::ClobberMemory();
  }
  // Counts the texture once per pass, not read and write separately, as the host benchmark also
  // does.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_TexelsSwizzle512);

void BM_HostSwizzle512(benchmark::State& state) {
  std::vector<uint32_t> spread(4096);
  // Counts upwards in the even bits only. The added constant fills the odd bits below the top one,
  // so a carry passes through them to the next even bit, and the mask then clears them. The
  // entries run 0, 1, 4, 5, 16; the loops below use the first 512.
  for (uint32_t i = 0, v = 0; i < spread.size(); ++i, v = (v + 0x2AAAAAAB) & 0x55555555) {
    spread[i] = v;
  }
  const std::vector<uint32_t> source = Texels();
  std::vector<uint32_t> destination(source.size());
  for (auto _ : state) {
    for (uint32_t y = 0; y < kSide; ++y) {
      // The bits of y move to the odd positions and those of x stay in the even ones, so the OR
      // can't collide. Texel x = 3, y = 1 goes to 5 | 2 = 7.
      const uint32_t row = spread[y] << 1;
      for (uint32_t x = 0; x < kSide; ++x) destination[row | spread[x]] = source[y * kSide + x];
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_HostSwizzle512);

}  // namespace

int main(int argc, char** argv) {
  // Pairs the guest function with its host baseline by registered benchmark name.
  return bench::RunWithBaselines(argc, argv, {{"BM_TexelsSwizzle512", "BM_HostSwizzle512"}});
}
