// A single render-state setter called through its adapter, as the dispatcher calls it
// (gate check, count, the two stores, result and pop), against a plain host function of
// the same host shape making the same two stores, in one run.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "d3d/device.h"
#include "d3d/render_states.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kStack = 0x00D00000;
constexpr uint32_t kEsp = kStack + 0x800;
constexpr uint32_t kState = 150;

uint8_t* GuestOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(d3d::kGuestRenderStates & ~0xFFFu, 0x1000) ||
        !memory::Commit(kStack, 0x1000)) {
      std::abort();
    }
    return memory::Base();
  }();
  return mem;
}

// The same two relaxed stores and the same stack word, with nothing around them.
void PlainStores(X86Context& ctx, uint8_t* mem) {
  const uint32_t value = Load<uint32_t>(mem, ctx.esp + 4);
  std::atomic_ref<uint32_t>(d3d::GetDeviceState()->render_states[kState])
      .store(value, std::memory_order_relaxed);
  GuestAtomic32(mem, d3d::kGuestRenderStates + 4 * kState).Store(value, std::memory_order_relaxed);
  ctx.esp += 8;
}

template <HostFunction F>
void Run(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  HostFunction volatile function = F;
  uint32_t value = 0;
  for (auto _ : state) {
    ctx.esp = kEsp;
    Store<uint32_t>(mem, kEsp + 4, ++value);
    function(ctx, mem);
    benchmark::ClobberMemory();
  }
}

constexpr HostFunction kSetter = Stdcall<d3d::hle_D3DDevice_SetRenderState150, Entry::kRuntime>;

void BM_SingleRenderStateSetter(benchmark::State& state) {
  Run<kSetter>(state);
}
BENCHMARK(BM_SingleRenderStateSetter);

void BM_PlainTwoStores(benchmark::State& state) {
  Run<&PlainStores>(state);
}
BENCHMARK(BM_PlainTwoStores);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_SingleRenderStateSetter", "BM_PlainTwoStores"}});
}
