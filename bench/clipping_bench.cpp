// game::ClipPolygonToPlane over 10,000 triangles that each cross the near plane, its
// intersection routine called through the dispatcher, against the same pass over host
// arrays with a direct call of a host intersection, in one run.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/utilities/view_clipping.h"
#include "runtime/memory.h"
#include "symbols/engine/utilities.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kArrays = 0x22000000;
constexpr uint32_t kTriangles = 10000;
constexpr uint32_t kVertices = 3 * kTriangles;
// Each triangle has two edges across the plane and so adds two vertices: 30,000 + 20,000 = 50,000,
// which still fits the 16-bit indices of the ring.
constexpr uint32_t kRoom = kVertices + 2 * kTriangles;
constexpr uint32_t kCameraData = kArrays;
// The arrays follow each other from kArrays: camera records of 40 bytes, screen records of 28, two
// cluster records of 28 in 64 bytes, then a ring of sixteen 16-bit indices and its start and end.
constexpr uint32_t kScreenData = kCameraData + 40 * kRoom;
constexpr uint32_t kClusters = kScreenData + 28 * kRoom;
constexpr uint32_t kRing = kClusters + 64;
constexpr uint32_t kStart = kRing + 32;
constexpr uint32_t kEnd = kStart + 4;
constexpr float kNear = 1.0f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

struct HostVertex {
  float x, y, z;
  uint8_t code;
  float u, v;
};

// Triangle t: two vertices in front of the near plane, the third behind it.
HostVertex TriangleVertex(uint32_t i) {
  const uint32_t t = i / 3;
  const float spread = static_cast<float>(t % 97) / 97.0f;
  switch (i % 3) {
    case 0:
      return {spread, 0.25f, 4.0f + spread, 0, 0, 0};
    case 1:
      return {spread + 0.5f, 0.5f, 3.0f, 0, 1, 0};
    default:
      // The host pass decides by this code alone and never compares z, so it has to agree with the
      // depth: 0.25 is nearer than kNear, while the other two vertices lie at 3 or beyond.
      return {0.5f, spread, 0.25f, game::kClipNear, 0.5f, 1};
  }
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    // Rounded up to whole 64 KiB blocks below: 3,400,104 bytes become 3,407,872.
    const uint32_t arrays = kEnd + 4 - kArrays;
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(kArrays, (arrays + 0xFFFF) & ~0xFFFFu) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    // The same scale HostNear uses to turn its fraction into a blend weight.
    g.Store<f32>(game::kClipColourScale, 255.0f);
    game::Projection(g).near_distance() = kNear;
    for (uint32_t i = 0; i < kVertices; ++i) {
      const HostVertex h = TriangleVertex(i);
      const game::CameraVertex v = g[Guest<game::CameraVertex>{kCameraData + 40 * i}];
      v.x() = h.x;
      v.y() = h.y;
      v.z() = h.z;
      v.clip_flags() = h.code;
      v.u() = h.u;
      v.v() = h.v;
      // Byte 16 is the colour, after four floats as in HostScreen. The index in the low bits gives
      // each vertex a colour of its own.
      g.Store<u32>(kScreenData + 28 * i + 16, 0xFF000000 | i);
    }
    // Cluster 0 describes the camera records and cluster 1 the screen records. Their used counts
    // are set at the start of each pass.
    for (uint32_t c = 0; c < 2; ++c) {
      const game::Cluster cluster = g[Guest<game::Cluster>{kClusters + 28 * c}];
      cluster.stride() = c == 0 ? 40 : 28;
      cluster.data() = c == 0 ? kCameraData : kScreenData;
      cluster.allocated() = kRoom;
    }
    return base;
  }();
  return mem;
}

void BM_ClipPolygonToPlane(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  const Guest<game::Cluster> camera{kClusters};
  const Guest<game::Cluster> screen{kClusters + 28};
  const game::EdgeIntersection near{sym::game::ClipEdgeNearPerspective.address};
  for (auto _ : state) {
    // Drops the vertices added by the pass before. The room left over holds the new vertices of
    // one pass only.
    g[camera].used() = kVertices;
    g[screen].used() = kVertices;
    s32 kept = 0;
    for (uint32_t t = 0; t < kTriangles; ++t) {
      // Ring, start and end are written anew for each triangle, because the call gets their
      // addresses and can change what they hold.
      for (uint32_t k = 0; k < 3; ++k) g.Store<u16>(kRing + 2 * k, static_cast<u16>(3 * t + k));
      g.Store<u32>(kStart, 0);
      g.Store<u32>(kEnd, 3);
      kept += game::ClipPolygonToPlane(g, camera, screen, 0, kRing, kStart, kEnd, game::kClipNear,
                                       near);
    }
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_ClipPolygonToPlane);

struct HostScreen {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// Blends each byte by weight / 256, so weight 0 gives outside exactly but 255 falls just short of
// inside: from 0 to 255 it yields 254.
uint32_t HostBlend(uint32_t outside, uint32_t inside, int32_t weight) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    const int32_t from = static_cast<int32_t>((outside >> shift) & 0xFF);
    const int32_t to = static_cast<int32_t>((inside >> shift) & 0xFF);
    out |= (static_cast<uint32_t>(from + (((to - from) * weight) >> 8)) & 0xFF) << shift;
  }
  return out;
}

// The near-plane intersection on host records.
float HostNear(HostVertex& w, const HostVertex& a, const HostVertex& b, HostScreen& sw,
               const HostScreen& sa, const HostScreen& sb) {
  // Here a is the vertex behind the plane and b the one in front, so the depths differ and the
  // division is sound. From z 0.25 to 3, t is 0.75 / 2.75 = 0.27 and the weight 69.
  const float t = (kNear - a.z) / (b.z - a.z);
  w.x = a.x + t * (b.x - a.x);
  w.y = a.y + t * (b.y - a.y);
  // Set, not interpolated, so that rounding cannot move the vertex off the plane.
  w.z = kNear;
  w.u = a.u + t * (b.u - a.u);
  w.v = a.v + t * (b.v - a.v);
  const int32_t weight = static_cast<int32_t>(t * 255.0f) & 0xFF;
  sw.colour = HostBlend(sa.colour, sb.colour, weight);
  // The new vertex keeps the near bit. The pass does not read it back, since it tests only the
  // three original vertices.
  uint8_t code = game::kClipNear;
  code |= w.y < 0 ? game::kClipTop : w.y > w.z ? game::kClipBottom : 0;
  code |= w.x < 0 ? game::kClipLeft : w.x > w.z ? game::kClipRight : 0;
  w.code = code;
  return t;
}

void BM_HostClipPolygon(benchmark::State& state) {
  std::vector<HostVertex> camera(kRoom);
  std::vector<HostScreen> screen(kRoom);
  for (uint32_t i = 0; i < kVertices; ++i) {
    camera[i] = TriangleVertex(i);
    screen[i].colour = 0xFF000000 | i;
  }
  std::array<uint16_t, 16> ring{};
  for (auto _ : state) {
    uint32_t used = kVertices;
    int32_t kept = 0;
    for (uint32_t t = 0; t < kTriangles; ++t) {
      for (uint32_t k = 0; k < 3; ++k) ring[k] = static_cast<uint16_t>(3 * t + k);
      const uint32_t e = 3;
      // Output starts right behind the input. At most slots 3 to 6 are written, so the input in 0
      // to 2 stays whole while it is read.
      uint32_t o = e;
      // Starting from the last vertex handles the closing edge, 2 to 0, first.
      uint16_t prev = ring[2];
      uint16_t cur = ring[0];
      // Each step emits prev if it is in front, then a new vertex if the edge crosses. Edge 2-0
      // gives a new vertex, 0-1 gives vertex 0, and 1-2 gives vertex 1 and a second new one: four
      // in all.
      for (uint32_t k = 0;;) {
        const uint8_t pc = camera[prev].code, cc = camera[cur].code;
        if ((pc & game::kClipNear) == 0) ring[o++ & 15] = prev;
        if (((pc ^ cc) & game::kClipNear) != 0) {
          const uint16_t w = static_cast<uint16_t>(used++);
          ring[o++ & 15] = w;
          // Orders the ends from outside to inside whichever way the edge is walked, as HostNear
          // and its colour blend expect.
          const bool inside = (pc & game::kClipNear) == 0;
          const uint16_t a = inside ? cur : prev, b = inside ? prev : cur;
          HostNear(camera[w], camera[a], camera[b], screen[w], screen[a], screen[b]);
        }
        if (++k == e) break;
        prev = cur;
        cur = ring[k];
      }
      // The length is taken modulo 16 as the ring wraps: 7 - 3 = 4 here, so a pass keeps 40,000.
      kept += static_cast<int32_t>((o - e) & 15);
    }
    benchmark::DoNotOptimize(kept);
    benchmark::DoNotOptimize(camera.data());
  }
}
BENCHMARK(BM_HostClipPolygon);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_ClipPolygonToPlane", "BM_HostClipPolygon"}});
}
