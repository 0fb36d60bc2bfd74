// game::PointPathGetFrame on a 16-point path at 64 parameters, through its row with the
// engine's matrix, normalisation and rotation rows behind it and pool matrices from the
// memory hooks, against the tests' host oracle of the same 64 frames, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/game_path_guest.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_oracle.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "symbols/game/camera.h"

namespace {

using namespace qv;
using game::testing::HostPoint;
using game::testing::PathOracle;

constexpr uint32_t kGetFrame = sym::game::PointPathGetFrame.address;
constexpr uint32_t kPath = bench::paths::kArea;  // entry, payload, pool record, out, points
constexpr uint32_t kEntry = kPath;
constexpr uint32_t kPayload = kPath + 0x40;
constexpr uint32_t kPool = kPath + 0x80;
constexpr uint32_t kOut = kPath + 0x100;
constexpr uint32_t kPoints = kPath + 0x200;
constexpr uint32_t kCount = bench::paths::kPointCount;
constexpr uint32_t kSamples = 64;
constexpr uint32_t kStackTop = bench::paths::kStackTop;
constexpr f32 kDegreesPerRadian = bench::paths::kDegreesPerRadian;
using Heap = bench::paths::Heap;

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
    uint8_t* base = bench::paths::OpenPathGuest(kPool, kPayload, kPoints);
    X86Context ctx{};
    Env g{ctx, base};
    g[Guest<game::PathEntry>{kEntry}].payload() = kPayload;
    const std::vector<HostPoint>& points = bench::paths::HostPoints();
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
  return qv::bench::RunWithBaselines(argc, argv,
                                     {{"BM_PointPathGetFrame", "BM_HostPointPathFrame"}});
}
