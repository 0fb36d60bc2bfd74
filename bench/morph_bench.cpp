// game::MorphUpdateVertexBuffer blending 4,096 positions and packed normals of two morph
// targets at t = 0.25 into a vertex buffer of stride 16, against the same blend and packing
// in plain C++ from host arrays into a host buffer, in one run. The buffer's lock answers at
// once.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/render_nodes.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/image.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kVertices = 4096;
constexpr uint32_t kStride = 16;
constexpr float kScaleXY = 1023.0f;
constexpr float kScaleZ = 511.0f;
constexpr float kRate = 0.5f;
constexpr float kPosition = 0.5f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint32_t buffer_data = 0;
u32 Lock(u32, u32) {
  return buffer_data;
}

// Values are multiples of 1/8 from -13 to 13.25, which float holds exactly. Target 1 is offset by
// 31 steps before the modulo, so vertex 0 goes from -13 to -9.125.
float Coordinate(uint32_t target, uint32_t i, uint32_t c) {
  return static_cast<float>((i * (c + 5) + 31 * target) % 211) * 0.125f - 13.0f;
}
// Stays between -0.5 and about 0.44, so a scaled component fits its packed field; the vectors are
// not made unit length.
float NormalOf(uint32_t target, uint32_t i, uint32_t c) {
  return static_cast<float>((i * (c + 3) + 7 * target) % 17) / 17.0f - 0.5f;
}

struct Morph {
  uint32_t geometry, inst, record;
};

// Truncates toward zero and gives 0 for NaN or a value outside the int32 range, where the cast
// would be undefined. The lower bound is one below the smallest int32 because -2147483648.5 still
// truncates to a value that fits.
uint32_t Fixed(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}
// An x of -0.5 scales to -511.5, truncates to -511 and is masked to 0x601. z goes unmasked, since
// its extra high bits leave the word in the shift.
uint32_t Pack(float x, float y, float z) {
  return (Fixed(double{x} * kScaleXY) & 0x7FF) | (Fixed(double{y} * kScaleXY) & 0x7FF) << 11 |
         Fixed(double{z} * kScaleZ) << 22;
}

// The blocks are built on the first call and kept for the process; later calls only copy out their
// guest addresses.
uint8_t* GuestOnce(Morph& out) {
  static Morph made;
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        {sym::game::SdkVertexBufferLock.address, Stdcall<Lock>, "game::SdkVertexBufferLock"},
    };
    Heap::BuildDispatcher(g, extra);
    g.Store<f32>(game::kPackedNormalScaleXY, kScaleXY);
    g.Store<f32>(game::kPackedNormalScaleZ, kScaleZ);
    // A geometry of two targets with positions and normals, its instance over one buffer.
    made.geometry = Heap::Malloc(game::Geometry::kSize);
    std::memset(base + made.geometry, 0, game::Geometry::kSize);
    const game::Geometry geo = g[Guest<game::Geometry>{made.geometry}];
    geo.format() = game::kFormatNormals;
    geo.vertex_count() = kVertices;
    geo.morph_target_count() = 2;
    geo.morph_targets() = Heap::Malloc(2 * game::MorphTarget::kSize);
    for (uint32_t t = 0; t < 2; ++t) {
      const game::MorphTarget target = g[geo.TargetAt(t)];
      target.positions() = Heap::Malloc(12 * kVertices);
      target.normals() = Heap::Malloc(12 * kVertices);
      for (uint32_t i = 0; i < kVertices; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
          g.Store<f32>(target.positions() + 12 * i + 4 * c, Coordinate(t, i, c));
          g.Store<f32>(target.normals() + 12 * i + 4 * c, NormalOf(t, i, c));
        }
      }
    }
    buffer_data = Heap::Malloc(kStride * kVertices);
    made.inst = Heap::Malloc(game::InstanceHeader::kSize);
    std::memset(base + made.inst, 0, game::InstanceHeader::kSize);
    const game::InstanceHeader h = g[Guest<game::InstanceHeader>{made.inst}];
    h.vertex_count() = kVertices;
    h.stride() = kStride;
    h.vertex_buffer() = Heap::Malloc(16);
    made.record = Heap::Malloc(20);
    std::memset(base + made.record, 0, 20);
    // The blend runs from target 0 to target 1, and rate times position, 0.5 * 0.5, gives the
    // weight of 0.25.
    g.Store<u16>(made.record + 4, 0);
    g.Store<u16>(made.record + 6, 1);
    g.Store<f32>(made.record + 12, kRate);
    g.Store<f32>(made.record + 16, kPosition);
    // One blend, checked at the last vertex: the figure measures real work.
    game::MorphUpdateVertexBuffer(g, made.geometry, {made.inst}, made.record);
    const uint32_t last = kVertices - 1;
    const float t = kRate * kPosition;
    const float x = Coordinate(0, last, 0) + (Coordinate(1, last, 0) - Coordinate(0, last, 0)) * t;
    // For vertex 4095 x runs from -12 to -8.125, so a quarter of the way is -11.03125. A result
    // further off than 1e-4 ends the program before the guest loop is timed.
    if (std::fabs(g.Load<f32>(buffer_data + kStride * last) - x) > 1e-4f) std::abort();
    return base;
  }();
  out = made;
  return mem;
}

void BM_MorphUpdate4096(benchmark::State& state) {
  Morph m;
  uint8_t* mem = GuestOnce(m);
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  for (auto _ : state) {
    game::MorphUpdateVertexBuffer(g, m.geometry, {m.inst}, m.record);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MorphUpdate4096);

void BM_HostMorph4096(benchmark::State& state) {
  std::vector<float> pa(3 * kVertices), pb(3 * kVertices), na(3 * kVertices), nb(3 * kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      pa[3 * i + c] = Coordinate(0, i, c);
      pb[3 * i + c] = Coordinate(1, i, c);
      na[3 * i + c] = NormalOf(0, i, c);
      nb[3 * i + c] = NormalOf(1, i, c);
    }
  }
  std::vector<uint8_t> out(kStride * kVertices);
  const double t = double{kRate} * kPosition;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kVertices; ++i) {
      float p[3], n[3];
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t k = 3 * i + c;
        // The difference is taken in double and only the blended result is narrowed to float.
        p[c] = static_cast<float>(pa[k] + (double{pb[k]} - pa[k]) * t);
        n[c] = static_cast<float>(na[k] + (double{nb[k]} - na[k]) * t);
      }
      const uint32_t packed = Pack(n[0], n[1], n[2]);
      std::memcpy(out.data() + kStride * i, p, 12);
      // The packed normal fills the last 4 of the stride's 16 bytes.
      std::memcpy(out.data() + kStride * i + 12, &packed, 4);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostMorph4096);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_MorphUpdate4096", "BM_HostMorph4096"}});
}
