// The flush before every draw. Its deferred-state step compares the 132 words the library
// stores by itself with the record's and copies them when one differs; the baseline is the
// plain copy of those 528 bytes that would not notice a change. The whole flush (the look
// for pushed commands with none there, the inlined transforms, the deferred states) is
// measured against the same baseline, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "d3d/device.h"
#include "d3d/draws.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kDeviceDataStart = 0x218000;
constexpr uint32_t kDeviceDataEnd = 0x21C000;

uint8_t* GuestOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() ||
        !memory::Commit(kDeviceDataStart, kDeviceDataEnd - kDeviceDataStart)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    const d3d::LibraryStates states = Deref(base, d3d::kLibraryStates);
    for (uint32_t n = 0; n <= 165; ++n) states.render_states()[n] = n * 3 + 1;
    for (uint32_t s = 0; s < 4; ++s) {
      for (uint32_t t = 0; t < 32; ++t) states.stage_states()[s][t] = s * 100 + t;
    }
    return base;
  }();
  return mem;
}

const uint8_t* GuestWords(uint8_t* mem, uint32_t first_state, bool render_states,
                          uint32_t stage = 0) {
  const d3d::LibraryStates states = Deref(mem, d3d::kLibraryStates);
  return mem + (render_states ? states.render_states()[first_state].Address()
                              : states.stage_states()[stage].Address());
}

void BM_DeferredStatesUnchanged(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  gpu::DeviceState& record = *d3d::GetDeviceState();
  d3d::CopyDeferredStates(mem, record);
  for (auto _ : state) {
    benchmark::DoNotOptimize(d3d::CopyDeferredStates(mem, record));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DeferredStatesUnchanged);

// The last stage's last word differs each time: the whole compare, then the copy.
void BM_DeferredStatesChanged(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  gpu::DeviceState& record = *d3d::GetDeviceState();
  const d3d::LibraryStates states = Deref(mem, d3d::kLibraryStates);
  u32 value = 0;
  for (auto _ : state) {
    states.stage_states()[3][21] = ++value;
    benchmark::DoNotOptimize(d3d::CopyDeferredStates(mem, record));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DeferredStatesChanged);

void BM_PlainCopyOf528Bytes(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  gpu::DeviceState& record = *d3d::GetDeviceState();
  const uint8_t* render = GuestWords(mem, d3d::kFirstDeferredRenderState, true);
  for (auto _ : state) {
    std::memcpy(&record.render_states[d3d::kFirstDeferredRenderState], render,
                4 * d3d::kDeferredRenderStates);
    for (uint32_t s = 0; s < 4; ++s) {
      std::memcpy(&record.texture_stages[32 * s], GuestWords(mem, 0, false, s),
                  4 * d3d::kDeferredStageStates);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCopyOf528Bytes);

void BM_WholeFlushNothingPushed(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  const std::lock_guard lock(d3d::GetDeviceMutex());
  d3d::FlushBeforeDraw(mem);
  for (auto _ : state) {
    d3d::FlushBeforeDraw(mem);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WholeFlushNothingPushed);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_DeferredStatesUnchanged", "BM_PlainCopyOf528Bytes"},
                                  {"BM_DeferredStatesChanged", "BM_PlainCopyOf528Bytes"},
                                  {"BM_WholeFlushNothingPushed", "BM_PlainCopyOf528Bytes"}});
}
