// One ripple propagate of a 256 x 256 field in guest memory against a plain loop summing
// the four wrapped neighbours of every cell of the same buffers, in one run.

#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "game/shell/proc_textures.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// Times game::RipplePropagate, called directly and not through the dispatcher, beside a loop that
// loads four neighbours per cell through the same guest accessors. SetUpOnce commits one region
// with the ripple state, its image record and two buffers of 32-bit cells, which both benchmarks
// share. The loop reads the buffer at kCurrent and writes nothing back.
constexpr uint32_t kSize = 256;
constexpr uint32_t kBase = 0x00E00000;
constexpr uint32_t kState = kBase;
constexpr uint32_t kImage = kBase + 0x100;
constexpr uint32_t kCurrent = kBase + 0x1000;
// Each buffer takes 0x40000 bytes, so the second ends at kBase + 0x81000, exactly where the
// committed region ends.
constexpr uint32_t kPrevious = kCurrent + kSize * kSize * 4;

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kBase, 0x1000 + 2 * kSize * kSize * 4)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const game::RippleState s = g[Guest<game::RippleState>{kState}];
    s.source() = kImage;
    s.current() = kCurrent;
    s.previous() = kPrevious;
    const game::EngineImage image = g[Guest<game::EngineImage>{kImage}];
    image.width() = kSize;
    image.height() = kSize;
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
      // The product wraps at 32 bits and the shift keeps its top byte, so cells run from 0 to 255;
      // i = 1 gives 158.
      g.Store<u32>(kCurrent + 4 * i, (i * 2654435761u) >> 24);
      g.Store<u32>(kPrevious + 4 * i, (i * 40503u) >> 8 & 0xFF);
    }
    return base;
  }();
  return mem;
}

void BM_RipplePropagate(benchmark::State& state) {
  X86Context ctx{};
  Env g{ctx, SetUpOnce()};
  for (auto _ : state) {
    game::RipplePropagate(g, Guest<game::TextureEffectTable>{0}, kState);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_RipplePropagate);

void BM_RippleNeighbourSum(benchmark::State& state) {
  X86Context ctx{};
  Env g{ctx, SetUpOnce()};
  for (auto _ : state) {
    u32 total = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      // Adding kSize before subtracting keeps the unsigned value from passing below zero: row 0
      // gets 255 as its upper neighbour, and row 255 gets 0 as its lower one.
      const uint32_t up = (y + kSize - 1) % kSize;
      const uint32_t down = (y + 1) % kSize;
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint32_t left = (x + kSize - 1) % kSize;
        const uint32_t right = (x + 1) % kSize;
        total += g.Load<u32>(kCurrent + 4 * (y * kSize + left)) +
                 g.Load<u32>(kCurrent + 4 * (y * kSize + right)) +
                 g.Load<u32>(kCurrent + 4 * (up * kSize + x)) +
                 g.Load<u32>(kCurrent + 4 * (down * kSize + x));
      }
    }
    // The sum may wrap; it is handed over here just so that the loads cannot be optimised away.
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_RippleNeighbourSum);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_RipplePropagate", "BM_RippleNeighbourSum"}});
}
