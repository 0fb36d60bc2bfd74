// The flush of the device state shadow when the wanted tables equal the current ones (every
// draw with no state change pays it): 166 render states, four stages of 32 texture-stage
// states and four stage textures compared in guest memory, against a host loop comparing
// the same 298 words of two host arrays.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "engine/pipelines/device_state.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kShadowPages = 0x340000;
constexpr uint32_t kShadowSize = 0x20000;
constexpr uint32_t kWords = 166 + 128 + 4;

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kShadowPages, kShadowSize)) std::abort();
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    // Every stage enabled, so that each of its states is compared.
    for (uint32_t s = 0; s < game::kDeviceStageCount; ++s) {
      for (uint32_t k = 0; k < game::kDeviceStageStateCount; ++k) {
        g.Store<u32>(game::WantedStageState(s, k), 4 + k);
        g.Store<u32>(game::CurrentStageState(s, k), 4 + k);
      }
    }
    for (uint32_t k = 0; k < game::kDeviceRenderStateCount; ++k) {
      g.Store<u32>(game::WantedRenderState(k), k);
      g.Store<u32>(game::CurrentRenderState(k), k);
    }
    return base;
  }();
  return mem;
}

void BM_DeviceStatesFlushUnchanged(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  Env g{ctx, mem};
  for (auto _ : state) {
    game::DeviceStatesFlush(g);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DeviceStatesFlushUnchanged);

void BM_HostCompare298(benchmark::State& state) {
  std::vector<uint32_t> wanted(kWords), current(kWords);
  for (uint32_t i = 0; i < kWords; ++i) wanted[i] = current[i] = i;
  uint32_t sent = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kWords; ++i) {
      if (wanted[i] != current[i]) {
        current[i] = wanted[i];
        ++sent;
      }
    }
    benchmark::DoNotOptimize(sent);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostCompare298);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_DeviceStatesFlushUnchanged", "BM_HostCompare298"}});
}
