// The handle command game logic calls most after showing and hiding, the position of a
// cached live handle (its row, the lookup with its cache read, and the matrix query: four
// dispatched calls), against the lookup alone through its row (two), in one run. Every row
// is the registered one; the cache read, which another change builds, runs as its text
// gives it.

#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/objects/object_records.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"

namespace {

using namespace qv;

constexpr uint32_t kGetPosition = sym::game::HandleGetPosition.address;
constexpr uint32_t kFromHandle = sym::game::ObjectFromHandle.address;
constexpr uint32_t kCacheGet = sym::game::ObjectTableCacheGet.address;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kTable = 0x00E00000;
constexpr uint32_t kObject = 0x00E02000;
constexpr uint32_t kModel = 0x00E02400;
constexpr uint32_t kFrame = 0x00E02440;
constexpr uint32_t kHandle = 0x2000002;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
// The engine globals' page, where the memory hooks are set.
constexpr uint32_t kEngineGlobalsPage = game::kMemoryFunctions & ~0xFFFu;

u32 CacheGet(Env& g, u32 cache, u32 slot) {
  return slot <= 1023 ? g.Load<u32>(cache + 4 * slot) : 0;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kTable, 0x3000) || !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(kEngineGlobalsPage, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const dispatch::Row cache_get[] = {
        bench::FakeRow("game::ObjectTableCacheGet", Thiscall<CacheGet>)};
    bench::BumpHeap<kHeap, kHeapSize>::BuildDispatcher(g, cache_get);
    g[Guest<game::ObjectTable>{kTable}].cache()[(kHandle - game::kFirstHandle) >> 1] = kObject;
    const game::Object o = g[Guest<game::Object>{kObject}];
    o.handle() = kHandle;
    o.model() = kModel;
    g[Guest<game::Model>{kModel}].frame() = Guest<game::Frame>{kFrame};
    return base;
  }();
  return mem;
}

// A thiscall of one stack word at `target`, as a caller pushes it.
void CallMethod(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self, uint32_t word) {
  ctx.esp = kStackTop - 8;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, word);
  ctx.ecx = self;
  dispatch::CallIndirect(ctx, mem, target);
}

void BM_HandleGetPosition(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  for (auto _ : state) {
    CallMethod(ctx, mem, kGetPosition, kTable, kHandle);
    if (ctx.eax != kFrame + game::Frame::kModelling + game::Matrix::kPosition) std::abort();
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_HandleGetPosition);

void BM_ObjectFromHandle(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  for (auto _ : state) {
    CallMethod(ctx, mem, kFromHandle, kTable, kHandle);
    if (ctx.eax != kObject) std::abort();
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ObjectFromHandle);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_HandleGetPosition", "BM_ObjectFromHandle"}});
}
