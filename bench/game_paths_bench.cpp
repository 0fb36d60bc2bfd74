// game::PointPathGetFrame on a 16-point path at 64 parameters, through its row with the
// engine's matrix, normalisation and rotation rows behind it and pool matrices from the
// memory hooks, against the tests' host oracle of the same 64 frames, in one run.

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
#include "game/camera/path_frames.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_oracle.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

namespace {

using namespace qv;
using game::testing::HostPoint;
using game::testing::PathOracle;

constexpr uint32_t kGetFrame = game::SymbolAddress("game::PointPathGetFrame");
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kPath = 0x00E00000;  // entry, payload, pool record, out, then the points
constexpr uint32_t kEntry = kPath;
constexpr uint32_t kPayload = kPath + 0x40;
constexpr uint32_t kPool = kPath + 0x80;
constexpr uint32_t kOut = kPath + 0x100;
constexpr uint32_t kPoints = kPath + 0x200;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kCount = 16;
constexpr uint32_t kSamples = 64;
constexpr f32 kDegreesPerRadian = 0.0174532924f;
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

const std::vector<HostPoint>& HostPoints() {
  static const std::vector<HostPoint> points = [] {
    std::vector<HostPoint> p;
    for (uint32_t i = 0; i < kCount; ++i) {
      const f32 x = static_cast<f32>(i);
      p.push_back({{x * 2.5f, (x * 0.75f) - 3.0f, x * x * 0.125f},
                   x * 3.0f - 20.0f,
                   15.0f - x * 2.0f,
                   x / 15.0f});
    }
    return p;
  }();
  return points;
}

std::vector<f32> Parameters() {
  std::vector<f32> t;
  for (uint32_t i = 0; i < kSamples; ++i) t.push_back(static_cast<f32>(i) / (kSamples - 1));
  return t;
}

// The path in guest memory, its frames built by the game's frame builder; the oracle's
// points take the frames it stored.
std::vector<HostPoint> hosted;

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    const uint32_t pages[] = {game::kMemoryFunctions & ~0xFFFu, 0x2B9000, 0x2C6000,
                              game::kPlaceholderBlock};
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kPath, 0x10000) || !memory::Commit(kHeap, kHeapSize)) {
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
    g[Guest<game::PathEntry>{kEntry}].payload() = kPayload;
    const game::PointPath path = g[Guest<game::PointPath>{kPayload}];
    path.count() = kCount;
    path.first() = kPoints;
    const std::vector<HostPoint>& points = HostPoints();
    for (uint32_t i = 0; i < kCount; ++i) {
      const game::PathPoint p = g[Guest<game::PathPoint>{kPoints + game::PathPoint::kSize * i}];
      p.previous() = i == 0 ? 0 : p.Address() - game::PathPoint::kSize;
      p.next() = i + 1 == kCount ? 0 : p.Address() + game::PathPoint::kSize;
      for (uint32_t c = 0; c < 3; ++c) g.Store<f32>(p.position().address + 4 * c, points[i].p[c]);
      p.tilt() = points[i].tilt;
      p.roll() = points[i].roll;
      p.t() = points[i].t;
    }
    game::PointPathBuildFrames(g, kPayload, 0);
    for (uint32_t i = 0; i < kCount; ++i) {
      HostPoint h = points[i];
      const uint32_t m = kPoints + game::PathPoint::kSize * i + 32;
      for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 3; ++c) h.frame[r][c] = g.Load<f32>(m + 16 * r + 4 * c);
      }
      hosted.push_back(h);
    }
    return base;
  }();
  return mem;
}

void CallGetFrame(X86Context& ctx, uint8_t* mem, f32 t) {
  ctx.esp = kStackTop - 16;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, kEntry);
  Store<f32>(mem, ctx.esp + 8, t);
  Store<uint32_t>(mem, ctx.esp + 12, kOut);
  dispatch::CallIndirect(ctx, mem, kGetFrame);
}

void BM_PointPathGetFrame(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const std::vector<f32> ts = Parameters();
  // Each frame must be the oracle's, or the figure means nothing.
  const PathOracle oracle(ctx, kDegreesPerRadian);
  for (const f32 t : ts) {
    Heap::Reset();
    CallGetFrame(ctx, mem, t);
    const auto want = oracle.Frame(hosted, t);
    if (ctx.eax != 1 || !want) std::abort();
    for (uint32_t r = 0; r < 4; ++r) {
      for (uint32_t c = 0; c < 3; ++c) {
        if (Load<f32>(mem, kOut + 16 * r + 4 * c) != (*want)[r][c]) std::abort();
      }
    }
  }
  for (auto _ : state) {
    Heap::Reset();
    for (const f32 t : ts) CallGetFrame(ctx, mem, t);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PointPathGetFrame);

void BM_HostPointPathFrame(benchmark::State& state) {
  SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const PathOracle oracle(ctx, kDegreesPerRadian);
  const std::vector<f32> ts = Parameters();
  for (auto _ : state) {
    for (const f32 t : ts) benchmark::DoNotOptimize(oracle.Frame(hosted, t));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostPointPathFrame);

}  // namespace

int main(int argc, char** argv) {
  qv::bench::RunWithBaselines(argc, argv, {{"BM_PointPathGetFrame", "BM_HostPointPathFrame"}});
  return 0;
}
