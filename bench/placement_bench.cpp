// game::Vec3TransformPointsDefault over 4,096 points in guest memory against the same loop
// on a host float array, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "engine/testing/host_transform.h"
#include "engine/transforms/vectors.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// The guest and host benchmarks transform the same generated points by the same twelve matrix
// numbers, and each writes to a separate output, so the input stays unchanged from pass to pass.
// GuestOnce plants the matrix and points once; the host side passes kRows directly.
constexpr uint32_t kPoints = 4096;
constexpr uint32_t kMatrix = 0x10000000;
constexpr uint32_t kIn = kMatrix + 0x100;
// The input takes 12 * 4,096 = 0xC000 bytes, so the output runs from 0x1000C100 to 0x10018100,
// inside the commit.
constexpr uint32_t kOut = kIn + 12 * kPoints;
constexpr float kRows[12] = {0.8f, 0.1f, -0.3f, -0.2f, 1.5f, 0.4f, 0.3f, -0.6f, 0.9f, 10, -20, 30};

std::vector<float> Points() {
  std::vector<float> points(3 * kPoints);
  // Values run from -4 to 96 * 0.37 - 4 = 31.52. As 97 is not a multiple of 3, the cycle restarts
  // on another coordinate each time: float 97 is the y of point 32.
  for (uint32_t i = 0; i < points.size(); ++i)
    points[i] = static_cast<float>(i % 97) * 0.37f - 4.0f;
  return points;
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kMatrix, 0x100000)) std::abort();
    uint8_t* base = memory::Base();
    // Guest rows are 16 bytes apart but kRows packs three floats a row, so the fourth word of each
    // guest row is not written.
    for (int r = 0; r < 4; ++r) std::memcpy(base + kMatrix + 16 * r, kRows + 3 * r, 12);
    const std::vector<float> points = Points();
    std::memcpy(base + kIn, points.data(), 4 * points.size());
    return base;
  }();
  return mem;
}

void BM_Vec3TransformPointsDefault(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        game::Vec3TransformPointsDefault(g, kOut, kIn, kPoints, Guest<game::Matrix>{kMatrix}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Vec3TransformPointsDefault);

void BM_HostTransformPoints(benchmark::State& state) {
  const std::vector<float> in = Points();
  std::vector<float> out(in.size());
  for (auto _ : state) {
    testing::HostTransformPoints(out.data(), in.data(), kPoints, kRows);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostTransformPoints);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_Vec3TransformPointsDefault", "BM_HostTransformPoints"}});
}
