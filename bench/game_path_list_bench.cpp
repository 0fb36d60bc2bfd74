// game::EntryOperationB, a frame by id of the last of 64 entries of the path list (a 16-point
// path at 64 parameters), against game::PathEntryGetFrame, the same frames through the entry
// pointer, both through their rows with the engine's matrix rows behind them, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/symbols.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/fixed_pool.h"
#include "game/camera/entry_list.h"
#include "game/camera/path_frames.h"
#include "game/camera/point_paths.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kByIdEntry = game::SymbolAddress("game::EntryOperationB");
constexpr uint32_t kByPointerEntry = game::SymbolAddress("game::PathEntryGetFrame");
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kArea = 0x00E00000;  // list, payload, pool record, out, entries, points
constexpr uint32_t kList = kArea;
constexpr uint32_t kPayload = kArea + 0x40;
constexpr uint32_t kPool = kArea + 0x80;
constexpr uint32_t kOut = kArea + 0x100;
constexpr uint32_t kEntries = kArea + 0x200;
constexpr uint32_t kPoints = kArea + 0x1000;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kEntryCount = 64;
constexpr uint32_t kPointCount = 16;
constexpr uint32_t kSamples = 64;
constexpr uint32_t kLastId = game::kFirstPathId + kEntryCount - 1;
constexpr uint32_t kLastEntry = kEntries + game::PathEntry::kSize * (kEntryCount - 1);
constexpr f32 kDegreesPerRadian = 0.0174532924f;
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    const uint32_t pages[] = {game::kMemoryFunctions & ~0xFFFu, 0x2B9000, 0x2C6000,
                              game::kPlaceholderBlock};
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kArea, 0x10000) || !memory::Commit(kHeap, kHeapSize)) {
      std::abort();
    }
    for (const uint32_t page : pages) {
      if (!memory::Commit(page, 0x1000)) std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.fpu_control = 0x27F;
    Env g{ctx, base};
    ctx.esp = kStackTop - 0x100;
    Heap::BuildDispatcher(g);
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    hooks.pool_allocate() = {game::SymbolAddress("game::PoolHookTakeAllocated")};
    hooks.pool_free() = {game::SymbolAddress("game::PoolHookGiveBackAllocated")};
    g[Guest<game::FixedPool>{kPool}].slot_size() = game::Matrix::kSize;
    game::MatrixModuleBlock(g).pool() = Guest<game::FixedPool>{kPool};
    g.Store<f32>(0x2B9B30, 0.0f);
    g.Store<f32>(0x2B9BD4, 1.0f);
    g.Store<f32>(0x2B9B28, -1.0f);
    g.Store<f32>(game::kDegreesToRadians, kDegreesPerRadian);
    const game::PointPath path = g[Guest<game::PointPath>{kPayload}];
    path.count() = kPointCount;
    path.first() = kPoints;
    for (uint32_t i = 0; i < kPointCount; ++i) {
      const game::PathPoint p = g[Guest<game::PathPoint>{kPoints + game::PathPoint::kSize * i}];
      const f32 x = static_cast<f32>(i);
      p.previous() = i == 0 ? 0 : p.Address() - game::PathPoint::kSize;
      p.next() = i + 1 == kPointCount ? 0 : p.Address() + game::PathPoint::kSize;
      g.Store<f32>(p.position().address, x * 2.5f);
      g.Store<f32>(p.position().address + 4, x * 0.75f - 3.0f);
      g.Store<f32>(p.position().address + 8, x * x * 0.125f);
      p.tilt() = x * 3.0f - 20.0f;
      p.roll() = 15.0f - x * 2.0f;
      p.t() = x / 15.0f;
    }
    game::PointPathBuildFrames(g, kPayload, 0);
    // Every entry holds the path; only the last is sampled.
    for (uint32_t i = 0; i < kEntryCount; ++i) {
      const uint32_t at = kEntries + game::PathEntry::kSize * i;
      const game::PathEntry e = g[Guest<game::PathEntry>{at}];
      e.previous() = i == 0 ? 0 : at - game::PathEntry::kSize;
      e.next() = i + 1 == kEntryCount ? 0 : at + game::PathEntry::kSize;
      e.id() = game::kFirstPathId + i;
      e.kind() = game::kPathKindPoints;
      e.payload() = kPayload;
    }
    g[Guest<game::EntryList>{kList}].head() = kEntries;
    return base;
  }();
  return mem;
}

std::vector<f32> Parameters() {
  std::vector<f32> t;
  for (uint32_t i = 0; i < kSamples; ++i) t.push_back(static_cast<f32>(i) / (kSamples - 1));
  return t;
}

void CallFrame(X86Context& ctx, uint8_t* mem, uint32_t entry, uint32_t first, f32 t) {
  ctx.esp = kStackTop - 16;
  ctx.ecx = kList;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, first);
  Store<f32>(mem, ctx.esp + 8, t);
  Store<uint32_t>(mem, ctx.esp + 12, kOut);
  dispatch::CallIndirect(ctx, mem, entry);
}

void Run(benchmark::State& state, uint32_t entry, uint32_t first) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const std::vector<f32> ts = Parameters();
  // Both forms give the same frames, or the figure means nothing.
  for (const f32 t : ts) {
    Heap::Reset();
    CallFrame(ctx, mem, kByPointerEntry, kLastEntry, t);
    std::vector<uint32_t> want(16);
    for (uint32_t i = 0; i < 16; ++i) want[i] = Load<uint32_t>(mem, kOut + 4 * i);
    Heap::Reset();
    CallFrame(ctx, mem, entry, first, t);
    if (ctx.eax != 1) std::abort();
    for (uint32_t i = 0; i < 16; ++i) {
      if (Load<uint32_t>(mem, kOut + 4 * i) != want[i]) std::abort();
    }
  }
  for (auto _ : state) {
    Heap::Reset();
    for (const f32 t : ts) CallFrame(ctx, mem, entry, first, t);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}

void BM_EntryOperationB(benchmark::State& state) {
  Run(state, kByIdEntry, kLastId);
}
BENCHMARK(BM_EntryOperationB);

void BM_PathEntryGetFrame(benchmark::State& state) {
  Run(state, kByPointerEntry, kLastEntry);
}
BENCHMARK(BM_PathEntryGetFrame);

}  // namespace

int main(int argc, char** argv) {
  qv::bench::RunWithBaselines(argc, argv, {{"BM_EntryOperationB", "BM_PathEntryGetFrame"}});
  return 0;
}
