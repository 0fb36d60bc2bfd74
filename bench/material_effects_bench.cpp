// game::BumpOffsetCoordinates over a 10,000-vertex split (each normal unpacked, rotated by
// the vector module's transform word, fast-normalised and projected on the light frame's
// axes) against the same loop on host arrays, in one run. The split's neighbours (the
// render-state set, the lighting colours, the frame matrix, the vertex-buffer lock and the
// dynamic buffer) answer at once.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/transforms/vectors.h"
#include "engine/utilities/effect_renderers.h"
#include "engine/utilities/effects_render.h"
#include "engine/utilities/material_effects.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kVertexCount = 10000;
constexpr uint32_t kStride = 24;
constexpr uint32_t kVectorBlock = 0x680;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

u32 Answer(u32, u32) {
  return 1;
}
// GuestOnce writes the frame's matrix 16 bytes into its block, and this offset has to match that
// placement.
u32 WorldMatrix(u32 frame) {
  return frame + 16;
}
// A buffer here is one word holding the address of its vertices, so locking it is a single load.
u32 Lock(Env& g, u32 buffer, u32) {
  return g.Load<u32>(buffer);
}
uint32_t dynamic_data = 0;
u32 Acquire(u32) {
  return dynamic_data;
}

// x takes bits 0 to 10, y bits 11 to 21 and z the top ten. The masks stop a negative value's sign
// bits from spilling into the next field: -1023 becomes 0x401. z needs no mask because its surplus
// bits are shifted out.
uint32_t Packed(int32_t x, int32_t y, int32_t z) {
  return (static_cast<uint32_t>(x) & 0x7FF) | (static_cast<uint32_t>(y) & 0x7FF) << 11 |
         static_cast<uint32_t>(z) << 22;
}

// x and y stay within -1023 to 1023 and z within -510 to 510; index 1 gives -986, -932 and -509.
// No index below kVertexCount makes all three zero, so the host loop never divides by a zero
// length.
uint32_t NormalOf(uint32_t i) {
  return Packed(static_cast<int32_t>(i * 37 % 2047) - 1023,
                static_cast<int32_t>(i * 91 % 2047) - 1023, static_cast<int32_t>(i % 1021) - 510);
}

struct Split {
  uint32_t mesh, split, block, world;
};

// The static's initialiser runs on the first call only, so when the library calls a benchmark
// again to settle its iteration count, the same guest blocks are reused.
uint8_t* GuestOnce(Split& out) {
  static Split split;
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow("game::EngineSetRenderState", Cdecl<Answer>),
        bench::FakeRow("game::MaterialApplyColours", Cdecl<Answer>),
        bench::FakeRow("game::FrameGetWorldMatrix", Cdecl<WorldMatrix>),
        bench::FakeRow("game::SdkVertexBufferLock", Stdcall<Lock>),
        bench::FakeRow("game::DynamicVertexBufferAcquire", Cdecl<Acquire>),
    };
    Heap::BuildDispatcher(g, extra);
    game::VectorModuleOpen(g, game::kEngineGlobals, kVectorBlock, 16);
    g.Store<f32>(game::kPackedNormalScaleXY, 1.0f / 1023);
    g.Store<f32>(game::kPackedNormalScaleZ, 1.0f / 511);
    const uint32_t data = Heap::Malloc(kStride * kVertexCount);
    for (uint32_t i = 0; i < kVertexCount; ++i) {
      g.Store<u32>(data + kStride * i + 12, NormalOf(i));
      g.Store<f32>(data + kStride * i + 16, static_cast<float>(i % 64) / 64);
      g.Store<f32>(data + kStride * i + 20, static_cast<float>(i % 32) / 32);
    }
    const uint32_t buffer = Heap::Malloc(4);
    g.Store<u32>(buffer, data);
    dynamic_data = Heap::Malloc(8 * kVertexCount);
    split.split = Heap::Malloc(28);
    for (uint32_t w = 0; w < 7; ++w) g.Store<u32>(split.split + 4 * w, 0);
    g.Store<u32>(split.split + 4, kVertexCount);
    const uint32_t material = Heap::Malloc(32);
    g.Store<u32>(material + 4, 0xFF808080);
    g.Store<u32>(split.split + 16, material);
    split.mesh = Heap::Malloc(40);
    g.Store<u32>(split.mesh + 16, kStride);
    g.Store<u32>(split.mesh + 24, buffer);
    split.block = Heap::Malloc(game::MaterialEffectBlock::kSize);
    const uint32_t frame = Heap::Malloc(80);
    const float axes[9] = {0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1};
    // Three floats to a row, with rows 16 bytes apart: k = 4 lands at 16 + 16 + 4 = 36, the middle
    // of the second row.
    for (uint32_t k = 0; k < 9; ++k) g.Store<f32>(frame + 16 + 16 * (k / 3) + 4 * (k % 3), axes[k]);
    const game::MaterialEffect bump = g[Guest<game::MaterialEffectBlock>{split.block}].record0();
    bump.word0() = frame;
    // Factor times texel step is -2/256 = -0.0078125, the figure the host loop holds as its scale.
    bump.factor() = -2.0f;
    bump.texel_step() = 1.0f / 256;
    split.world = Heap::Malloc(64);
    // A quarter turn about z: a normal along x comes out along y.
    const float world[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (uint32_t k = 0; k < 9; ++k)
      g.Store<f32>(split.world + 16 * (k / 3) + 4 * (k % 3), world[k]);
    return base;
  }();
  out = split;
  return mem;
}

void BM_BumpOffsetCoordinates(benchmark::State& state) {
  Split s;
  uint8_t* mem = GuestOnce(s);
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        game::BumpOffsetCoordinates(g, s.mesh, s.split, s.block, 0x04, s.world));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BumpOffsetCoordinates);

struct HostVertex {
  float position[3];
  uint32_t normal;
  float u, v;
};

void BM_HostBumpOffsets(benchmark::State& state) {
  std::vector<HostVertex> vertices(kVertexCount);
  for (uint32_t i = 0; i < kVertexCount; ++i) {
    vertices[i] = {
        {0, 0, 0}, NormalOf(i), static_cast<float>(i % 64) / 64, static_cast<float>(i % 32) / 32};
  }
  std::vector<float> out(2 * kVertexCount);
  const float world[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const float right[3] = {0.6f, 0.8f, 0}, up[3] = {-0.8f, 0.6f, 0};
  const float k1 = 1.0f / 1023, k2 = 1.0f / 511;
  const double scale = -2.0 * (1.0 / 256);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kVertexCount; ++i) {
      const uint32_t p = vertices[i].normal;
      // Each left shift brings the field's sign bit to bit 31 and the signed right shift copies it
      // down: 0x401 << 21 is 0x80200000, which comes back as -1023. z already ends at bit 31.
      const double n[3] = {(static_cast<int32_t>(p << 21) >> 21) * double{k1},
                           (static_cast<int32_t>(p << 10) >> 21) * double{k1},
                           (static_cast<int32_t>(p) >> 22) * double{k2}};
      double w[3];
      for (int c = 0; c < 3; ++c)
        w[c] = n[0] * world[c] + n[1] * world[3 + c] + n[2] * world[6 + c];
      const double r = 1.0 / std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      // Rounded to float before the projection, although the sums around it run in double.
      for (double& x : w) x = static_cast<float>(x * r);
      const double du = right[0] * w[0] + right[1] * w[1] + right[2] * w[2];
      const double dv = up[0] * w[0] + up[1] * w[1] + up[2] * w[2];
      out[2 * i] = static_cast<float>(vertices[i].u + du * scale);
      out[2 * i + 1] = static_cast<float>(vertices[i].v + dv * scale);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostBumpOffsets);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_BumpOffsetCoordinates", "BM_HostBumpOffsets"}});
}
