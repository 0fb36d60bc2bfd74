// The game thread's cost of one draw recorded by the render-thread proxy into a backend that
// does nothing, in a steady scene (no setter between draws) and with one render state
// changed per draw, against memcpy of the whole state record, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "gpu/core/render_thread.h"
#include "gpu/state/null_backend.h"
#include "runtime/allocators.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kHeaders = 0x00E00000;
// A frame's worth of draws between presents, which keep the game one frame ahead.
constexpr int kDrawsPerFrame = 1000;

uint8_t* GuestOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kHeaders, 0x1000)) std::abort();
    memory::InitRegions();
    return memory::Base();
  }();
  return mem;
}

// A textured scene: one texture, one vertex buffer, colour and depth targets.
gpu::DeviceState SceneState(uint8_t* mem) {
  const uint32_t commons[4] = {0x40001, 0x00001, 0x50001, 0x50001};
  for (uint32_t i = 0; i < 4; ++i) {
    Store<uint32_t>(mem, kHeaders + 32 * i, commons[i]);
    Store<uint32_t>(mem, kHeaders + 32 * i + 4, 0x100000 * (i + 1));
  }
  gpu::DeviceState state;
  state.textures[0] = kHeaders;
  state.streams[0] = {kHeaders + 32, 32};
  state.color_target = {kHeaders + 64, 0x300000, 0, 0};
  state.depth_target = {kHeaders + 96, 0x400000, 0, 0};
  state.render_states[10] = 1;
  return state;
}

void Record(benchmark::State& bench, bool change_per_draw) {
  uint8_t* mem = GuestOnce();
  gpu::DeviceState state = SceneState(mem);
  gpu::Threaded proxy(std::make_unique<gpu::NullBackend>(), {});
  const gpu::PresentInfo picture{};
  uint32_t value = 0;
  int draws = 0;
  for (auto _ : bench) {
    if (change_per_draw) state.render_states[20] = ++value;
    proxy.Draw(&state, {.primitive = 5, .count = 3, .same_state = !change_per_draw});
    if (++draws == kDrawsPerFrame) {
      // The wait for the previous frame is the render thread's time, not the draws'.
      bench.PauseTiming();
      draws = 0;
      proxy.Present(&picture);
      bench.ResumeTiming();
    }
  }
}

void BM_SteadyDraw(benchmark::State& bench) {
  Record(bench, false);
}
BENCHMARK(BM_SteadyDraw);

void BM_DrawAfterOneRenderState(benchmark::State& bench) {
  Record(bench, true);
}
BENCHMARK(BM_DrawAfterOneRenderState);

void BM_CopyStateRecord(benchmark::State& bench) {
  std::vector<uint8_t> from(sizeof(gpu::DeviceState), 1);
  std::vector<uint8_t> to(sizeof(gpu::DeviceState));
  for (auto _ : bench) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    ++from[0];
  }
}
BENCHMARK(BM_CopyStateRecord);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_SteadyDraw", "BM_CopyStateRecord"},
                                  {"BM_DrawAfterOneRenderState", "BM_CopyStateRecord"}});
}
