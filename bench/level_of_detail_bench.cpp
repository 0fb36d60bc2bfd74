// game::LodRenderCallback on 1,000 hooked model parts whose default level callback keeps
// each at its level (so the part's geometry is never swapped) against the default level
// callback alone, called through the dispatcher for the same parts, in one run. The frame
// matrices, the geometry references and the part's own draw answer at once.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/utilities/level_of_detail.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace {

using namespace qv;

// Times the draw callback hooked into 1,000 parts beside the level callback alone, both called on
// the same parts through guest function addresses. GuestOnce builds the heap, the dispatcher with
// its fakes, one camera and the parts, then draws each part once to settle its level. The
// difference between the figures is what the draw callback adds around choosing a level.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kParts = 1000;
// The plugin's record sits straight after the part's first 80 bytes, so each part is allocated 84.
// The same offset is stored at kLodPartOffset and passed to LodPluginConstruct, and the three must
// agree.
constexpr uint32_t kRecordOffset = 80;
constexpr float kRange = 100.0f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Returning the frame itself lets one 64-byte block serve as both frame and matrix.
u32 WorldMatrix(u32 frame) {
  return frame;
}
u32 Same(u32 object) {
  return object;
}
// Unlike the other fakes this one has an effect: it stores the geometry at offset 24, the field
// that GuestOnce fills with the first geometry.
u32 SetGeometry(Env& g, u32 part, u32 geometry, u32) {
  g.Store<u32>(part + 24, geometry);
  return part;
}

// A frame whose matrix (the frame itself) is at `position` with its view axis +z.
uint32_t Frame(Env& g, float x, float y, float z) {
  const uint32_t m = Heap::Malloc(64);
  // The sixteen floats are cleared first, then word 10 gets the view axis and words 12 to 14 the
  // position.
  for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, 0.0f);
  g.Store<f32>(m + 40, 1.0f);
  g.Store<f32>(m + 48, x);
  g.Store<f32>(m + 52, y);
  g.Store<f32>(m + 56, z);
  return m;
}

uint8_t* GuestOnce(std::vector<uint32_t>& parts) {
  // Declared ahead of mem because the initialiser of mem fills it. Later callers skip the build
  // and still get the full list from the copy at the end.
  static std::vector<uint32_t> made;
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow("game::FrameGetWorldMatrix", Cdecl<WorldMatrix>),
        bench::FakeRow("game::GeometryAddRef", Cdecl<Same>),
        bench::FakeRow("game::GeometryRelease", Cdecl<Same>),
        bench::FakeRow("game::ModelPartSetGeometry", Cdecl<SetGeometry>),
        bench::FakeRow("game::ModelPartDefaultRender", Cdecl<Same>),
    };
    Heap::BuildDispatcher(g, extra);
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    hooks.pool_allocate() = {sym::game::FixedPoolAlloc.address};
    hooks.pool_free() = {sym::game::FixedPoolFree.address};
    const game::ListLink pools = g[Guest<game::ListLink>{game::kPoolList}];
    // A circular list with no entries points at itself in both directions.
    pools.next() = game::kPoolList;
    pools.previous() = game::kPoolList;
    g.Store<u32>(game::kLodPartOffset, kRecordOffset);
    g.Store<f32>(game::kPatchWeight10.address, 10.0f);
    if (game::LodPoolOpen(g, game::kEngineGlobals, 0, 0) == 0) std::abort();
    const uint32_t camera = Heap::Malloc(16);
    // The camera stands at the origin looking along +z, so a part's z is its depth.
    g.Store<u32>(camera + 4, Frame(g, 0, 0, 0));
    g.Store<u32>(game::kEngineGlobals, camera);
    uint32_t geometries[game::kLodLevels];
    // One set of geometries serves all parts. The blocks are left unfilled, since the reference
    // fakes hand the address back without reading it.
    for (uint32_t& geometry : geometries) geometry = Heap::Malloc(16);
    for (uint32_t i = 0; i < kParts; ++i) {
      const uint32_t part = Heap::Malloc(kRecordOffset + 4);
      // Clears twenty words, offsets 0 to 76; the word at offset 80 belongs to the plugin's
      // record.
      for (uint32_t w = 0; w < kRecordOffset / 4; ++w) g.Store<u32>(part + 4 * w, 0);
      // Depths over every level and behind the camera, off the view axis.
      const float depth = static_cast<float>(i % 120) - 10.0f;
      // Depth runs from -10 to 109 and then repeats: part 0 is at -10, part 10 at 0 and part 119
      // at 109, past the range of 100.
      g.Store<u32>(part + 4, Frame(g, static_cast<float>(i % 7), static_cast<float>(i % 5), depth));
      g.Store<u32>(part + 24, geometries[0]);
      g.Store<u32>(part + 72, sym::game::ModelPartDefaultRender.address);
      game::LodPluginConstruct(g, part, kRecordOffset, 4);
      // Starts at 1 because level 0 is the geometry already stored in the part. A zero result
      // means failure and ends the run.
      for (uint32_t level = 1; level < game::kLodLevels; ++level) {
        if (game::ModelPartSetLodGeometry(g, part, static_cast<s32>(level), geometries[level]) ==
            0) {
          std::abort();
        }
      }
      game::ModelPartSetLodRange(g, part, kRange);
      // The first draw settles the part at its level; later draws keep it there.
      game::LodRenderCallback(g, part);
      made.push_back(part);
    }
    return base;
  }();
  parts = made;
  return mem;
}

void BM_LodRenderCallback(benchmark::State& state) {
  std::vector<uint32_t> parts;
  uint8_t* mem = GuestOnce(parts);
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  for (auto _ : state) {
    for (const uint32_t part : parts) {
      // The address is read from the part's draw field at offset 72, so the call goes through the
      // hook as a real draw would.
      benchmark::DoNotOptimize(g.Call(GuestFn<u32(u32)>{g.Load<u32>(part + 72)}, part));
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LodRenderCallback);

void BM_LodDefaultLevelCallback(benchmark::State& state) {
  std::vector<uint32_t> parts;
  uint8_t* mem = GuestOnce(parts);
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  const GuestFn<s32(u32)> level{sym::game::LodDefaultLevelCallback.address};
  for (auto _ : state) {
    // Runs over the same settled parts in the same order, but calls the level callback by its own
    // address and not through the field in the part.
    for (const uint32_t part : parts) benchmark::DoNotOptimize(g.Call(level, part));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LodDefaultLevelCallback);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_LodRenderCallback", "BM_LodDefaultLevelCallback"}});
}
