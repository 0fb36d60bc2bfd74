// game::BillboardBuildVertices on a 1,024-element set of the flags 0x10080007 (sized
// corners, element colours, the set's texture rectangle) into a 98,304-byte vertex buffer,
// against the same corner, colour and rectangle arithmetic in plain C++ from host arrays
// into a host buffer, in one run. The camera's matrix and the rotating buffer answer at once.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/utilities/billboard_sets.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/engine/utilities.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kElements = 1024;
constexpr uint32_t kStride = 24;
constexpr uint32_t kPartOffset = 112;
constexpr float kHalf = 0.5f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint32_t camera_matrix = 0;
uint32_t vertex_buffer = 0;
u32 WorldMatrix(u32) {
  return camera_matrix;
}
u32 Acquire(u32) {
  return vertex_buffer;
}

// Runs from -12 to 12 in steps of 0.25, and SizeOf from 0.5 to 2 in steps of 0.125. Such values
// are exact in a float, which lets GuestOnce compare a built corner with != and no tolerance.
float PositionOf(uint32_t i, uint32_t c) {
  return static_cast<float>((i * (c + 3)) % 97) * 0.25f - 12.0f;
}
float SizeOf(uint32_t i, uint32_t c) {
  return 0.5f + static_cast<float>((i + c) % 13) * 0.125f;
}
uint32_t ColourOf(uint32_t i) {
  // The product wraps at 32 bits. The factor is odd, so no two elements share a colour.
  return i * 0x01030507u;
}

// The two guest addresses a build is called with: the part, and what Public() gives for its set.
struct Set {
  uint32_t part, p;
};

// Builds the guest scene on the first call. Later calls only copy out the addresses kept in made,
// so all callers share one part, one set and one vertex buffer.
uint8_t* GuestOnce(Set& out) {
  static Set made;
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow("game::FrameGetWorldMatrix", Cdecl<WorldMatrix>),
        bench::FakeRow("game::DynamicVertexBufferAcquire", Cdecl<Acquire>),
    };
    Heap::BuildDispatcher(g, extra);
    g.Store<f32>(game::kFloatHalf.address, kHalf);
    g.Store<u32>(game::kBillboardPartOffset, kPartOffset);
    camera_matrix = Heap::Malloc(64);
    // An identity matrix: the diagonal of a 4 by 4 matrix is at entries 0, 5, 10 and 15.
    for (uint32_t k = 0; k < 16; ++k) g.Store<f32>(camera_matrix + 4 * k, k % 5 == 0 ? 1.0f : 0);
    vertex_buffer = Heap::Malloc(kElements * 4 * kStride);
    const uint32_t camera = Heap::Malloc(16);
    g.Store<u32>(camera + 4, Heap::Malloc(16));
    g.Store<u32>(game::kEngineGlobals, camera);
    // A part with a geometry of positions, colours and one texture-coordinate set, and the
    // set laid out and given its writers as creation does.
    const uint32_t geometry = Heap::Malloc(112);
    std::memset(base + geometry, 0, 112);
    g.Store<u32>(geometry + 8, 0x0E);
    // Four bytes more than the offset, room for the set's address that is stored there below. The
    // memset can leave them out for that reason.
    made.part = Heap::Malloc(kPartOffset + 4);
    std::memset(base + made.part, 0, kPartOffset);
    g.Store<u32>(made.part + 24, geometry);
    const uint32_t set = Heap::Malloc(game::kBillboardSetBytes);
    std::memset(base + set, 0, game::kBillboardSetBytes);
    g.Store<u32>(made.part + kPartOffset, set);
    const game::BillboardSet s = g[Guest<game::BillboardSet>{set}];
    s.capacity() = kElements;
    s.format() = game::BillboardFormatFromFlags(g, 0x10080007);
    // Has to come before the arrays are filled, since their places are asked of the set
    // afterwards.
    if (game::BillboardLayoutSeparate(g, 0x10080007, set, 0) != 1) std::abort();
    game::BillboardChooseWriters(g, made.part);
    s.quad_setup() = sym::game::BillboardQuadSetup.address;
    s.final_step() = 0;
    const float rect[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (uint32_t k = 0; k < 4; ++k) g.Store<f32>(s.TexCoords() + 4 * k, rect[k]);
    // The array bits 0x001, 0x002 and 0x004 are the low three of the flags 0x10080007. An element
    // takes 12 bytes of positions, 8 of sizes and 4 of colour.
    const game::BillboardArray positions = g[s.ArrayAt(game::BillboardArrayOffset(0x001))];
    const game::BillboardArray sizes = g[s.ArrayAt(game::BillboardArrayOffset(0x004))];
    const game::BillboardArray colours = g[s.ArrayAt(game::BillboardArrayOffset(0x002))];
    for (uint32_t i = 0; i < kElements; ++i) {
      for (uint32_t c = 0; c < 3; ++c)
        g.Store<f32>(positions.array() + 12 * i + 4 * c, PositionOf(i, c));
      for (uint32_t c = 0; c < 2; ++c) g.Store<f32>(sizes.array() + 8 * i + 4 * c, SizeOf(i, c));
      g.Store<u32>(colours.array() + 4 * i, ColourOf(i));
    }
    s.live() = kElements;
    made.p = s.Public();
    // One build, checked at the last element's third corner: the figure measures real work.
    game::BillboardBuildVertices(g, made.part, made.p, kElements, 0);
    const uint32_t last = kElements - 1;
    // Corner 2 of element 1023 is vertex 4094, at byte 98,256 of the buffer.
    const uint32_t v = vertex_buffer + (4 * last + 2) * kStride;
    // The two factors of -1 cancel, so x is the position less half the width: 3.5 - 0.5 * 1.625 =
    // 2.6875. The texture coordinates at bytes 16 and 20 are the rectangle's third and second
    // values.
    if (g.Load<f32>(v) != PositionOf(last, 0) - kHalf * SizeOf(last, 0) * -1.0f * -1.0f ||
        g.Load<f32>(v + 16) != 0.75f || g.Load<f32>(v + 20) != 0.5f) {
      std::abort();
    }
    return base;
  }();
  out = made;
  return mem;
}

void BM_BillboardBuildVertices(benchmark::State& state) {
  Set s;
  uint8_t* mem = GuestOnce(s);
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  // Acquire hands out the same buffer each time, so every build writes over the last one and
  // memory does not grow.
  for (auto _ : state) {
    benchmark::DoNotOptimize(game::BillboardBuildVertices(g, s.part, s.p, kElements, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BillboardBuildVertices);

void BM_BillboardBuildVerticesHostReference(benchmark::State& state) {
  // Filled from the same functions as the guest arrays, so both benchmarks work on equal input.
  std::vector<float> positions(3 * kElements), sizes(2 * kElements);
  std::vector<uint32_t> colours(kElements);
  for (uint32_t i = 0; i < kElements; ++i) {
    for (uint32_t c = 0; c < 3; ++c) positions[3 * i + c] = PositionOf(i, c);
    for (uint32_t c = 0; c < 2; ++c) sizes[2 * i + c] = SizeOf(i, c);
    colours[i] = ColourOf(i);
  }
  std::vector<uint8_t> out(kElements * 4 * kStride);
  // The axes that go with the identity camera matrix. Right points along -x, which is why the
  // corner with sign +1 lies at the smaller x, as the check in GuestOnce expects.
  const float right[3] = {-1, 0, 0}, up[3] = {0, 1, 0};
  const float rect[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const float uv[4][2] = {
      {rect[0], rect[3]}, {rect[2], rect[3]}, {rect[2], rect[1]}, {rect[0], rect[1]}};
  // Goes round the quad in the same order as uv: corner 0 takes the rectangle's first and last
  // values, corner 2 its third and second.
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (auto _ : state) {
    for (uint32_t i = 0; i < kElements; ++i) {
      // The sums are done in double and rounded to float once, when the corner is stored.
      const double w = double{kHalf} * sizes[2 * i], h = double{kHalf} * sizes[2 * i + 1];
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&colours[i]);
      // Swaps the lowest and third bytes and leaves the other two: element 1's 0x01030507 becomes
      // 0x01070503.
      const uint32_t colour =
          uint32_t{b[3]} << 24 | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | uint32_t{b[2]};
      for (uint32_t k = 0; k < 4; ++k) {
        uint8_t* v = out.data() + (4 * i + k) * kStride;
        float corner[3];
        for (uint32_t c = 0; c < 3; ++c) {
          corner[c] = static_cast<float>(positions[3 * i + c] + signs[k][0] * (w * right[c]) +
                                         signs[k][1] * (h * up[c]));
        }
        // The 24-byte vertex: position at 0, colour at 12, texture coordinates at 16.
        std::memcpy(v, corner, 12);
        std::memcpy(v + 12, &colour, 4);
        std::memcpy(v + 16, uv[k], 8);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BillboardBuildVerticesHostReference);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(
      argc, argv, {{"BM_BillboardBuildVertices", "BM_BillboardBuildVerticesHostReference"}});
}
