// game::TriangleClosestPoint over 1,024 triangles and points planted in guest memory,
// against the same rules on host arrays, in one run. Each call starts from the planted
// point, which the routine overwrites.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/collision/closest_point.h"
#include "engine/core/image_data.h"
#include "engine/testing/host_closest_point.h"
#include "runtime/memory.h"

namespace {

using namespace qv;
using testing::HostVec;

constexpr uint32_t kStackTop = 0x00D10000;
// The stack grows down from kStackTop, so the committed range is 0x00D00000 up to, but not
// including, 0x00D10000.
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x200000;
constexpr uint32_t kCount = 1024;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Guest addresses of the planted arrays. Each triangle has 12 bytes in `pointers` (three u32
// vertex addresses), 12 in `normals` and 12 in `points`; `scratch` holds the one point being
// worked on.
struct Planted {
  u32 pointers, normals, points, scratch;
};

struct HostSet {
  std::vector<std::array<HostVec, 3>> triangles;
  std::vector<HostVec> normals, points;
};

// Built on the first call and shared: GuestOnce copies this set into guest memory and the host
// benchmark reads it directly, so both time the same inputs.
HostSet& Host() {
  static HostSet set = [] {
    HostSet s;
    uint32_t seed = 2024;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      // The upper 24 bits of the seed fit a float exactly. Divided by 2^24 they give [0, 1), then
      // [-4, 4): an upper part of 0x800000 gives 0.5 * 8 - 4 = 0.
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 8.0f - 4.0f;
    };
    for (uint32_t i = 0; i < kCount; ++i) {
      std::array<HostVec, 3> v{};
      for (auto& p : v) p = {next(), next(), next()};
      const HostVec e1{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
      const HostVec e2{v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
      // The cross product e1 x e2, so the normal's side follows the order of the vertices.
      HostVec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]};
      const float k = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      s.triangles.push_back(v);
      s.normals.push_back({n[0] * k, n[1] * k, n[2] * k});
      // Drawn after the triangle's nine values, twelve draws a round; changing the order of the
      // draws changes the whole data set.
      s.points.push_back({next(), next(), next()});
    }
    return s;
  }();
  return set;
}

void StorePoint(Env& g, u32 at, const HostVec& p) {
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(at + 4 * k, p[k]);
}

// Memory is set up once per process; later calls only copy the kept addresses out. `kept` is
// declared first because the initialiser of `mem` fills it.
uint8_t* GuestOnce(Planted& planted) {
  static Planted kept{};
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(0x2B9000, 0x1000) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    ctx.fpu_control = 0x27F;
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    g.Store<f32>(game::kFloatZero.address, 0.0f);
    const HostSet& h = Host();
    const u32 vertices = Heap::Malloc(36 * kCount);
    kept.pointers = Heap::Malloc(12 * kCount);
    kept.normals = Heap::Malloc(12 * kCount);
    kept.points = Heap::Malloc(12 * kCount);
    kept.scratch = Heap::Malloc(16);
    for (u32 i = 0; i < kCount; ++i) {
      for (u32 j = 0; j < 3; ++j) {
        // Triangle 2, corner 1 lies at vertices + 72 + 12, and its address goes to pointers + 24 +
        // 4.
        const u32 at = vertices + 36 * i + 12 * j;
        StorePoint(g, at, h.triangles[i][j]);
        g.Store<u32>(kept.pointers + 12 * i + 4 * j, at);
      }
      StorePoint(g, kept.normals + 12 * i, h.normals[i]);
      StorePoint(g, kept.points + 12 * i, h.points[i]);
    }
    return base;
  }();
  planted = kept;
  return mem;
}

void BM_TriangleClosestPoint(benchmark::State& state) {
  Planted p{};
  uint8_t* mem = GuestOnce(p);
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  for (auto _ : state) {
    f32 sum = 0;
    for (u32 i = 0; i < kCount; ++i) {
      // Restores the point the previous call overwrote; this 12-byte copy is part of the timed
      // work.
      std::memcpy(mem + p.scratch, mem + p.points + 12 * i, 12);
      sum += game::TriangleClosestPoint(g, p.pointers + 12 * i, p.normals + 12 * i, p.scratch);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TriangleClosestPoint);

void BM_TriangleClosestPointHost(benchmark::State& state) {
  const HostSet& h = Host();
  for (auto _ : state) {
    float sum = 0;
    for (u32 i = 0; i < kCount; ++i) {
      HostVec point = h.points[i];
      // Makes the compiler treat the copied point as unknown, so the work on it is not folded
      // away.
      benchmark::DoNotOptimize(point);
      const testing::HostClosest c =
          testing::HostTriangleClosestPoint(h.triangles[i], h.normals[i], point);
      sum += c.distance_squared;
      // Only the distance enters the sum, so the point needs its own use to stay computed.
      benchmark::DoNotOptimize(c.point);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TriangleClosestPointHost);

}  // namespace

int main(int argc, char** argv) {
  // The measured benchmark comes first in the pair, its baseline second.
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_TriangleClosestPoint", "BM_TriangleClosestPointHost"}});
}
