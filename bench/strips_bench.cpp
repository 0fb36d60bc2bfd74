// game::MeshBuildStripsOriented, the default strip builder, on a build list of a 16 x 16
// grid of quads (512 triangles, two materials) against game::MeshBuildTriangleLists, the
// list builder, on the same list, in one run. Both sort through a stable qsort that calls
// the comparison through the dispatcher, and both allocate from a bump heap reset before
// each build.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/worlds/mesh_builder.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/strips.h"
#include "runtime/memory.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x800000;
constexpr uint32_t kArea = 0x10000000;
constexpr uint32_t kList = kArea;
// Two records of 28 bytes end at kArea + 0x138, short of the scratch words at 0x200. The list,
// materials, scratch and entries all lie outside the bump heap, so resetting the heap leaves them
// intact.
constexpr uint32_t kMaterials = kArea + 0x100;
constexpr uint32_t kScratch = kArea + 0x200;
constexpr uint32_t kEntries = kArea + 0x1000;
constexpr uint32_t kMeshBlockOffset = 0x610;
constexpr uint16_t kSide = 16;
constexpr uint32_t kTriangles = 2u * kSide * kSide;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// qsort(base, count, size, comparator) for 4-byte elements, stable, each comparison on two
// words of scratch memory through the dispatcher.
void Qsort(Env& g, u32 base, u32 count, u32 /*size*/, u32 comparator) {
  // The element size is ignored: loads, stores and strides are fixed at 4 bytes.
  const GuestFn<s32(u32, u32)> compare{comparator};
  // Sorting works on a host copy. The guest array keeps its old order until the loop at the end
  // writes the result back, and a count of 0 touches nothing.
  std::vector<u32> items(count);
  for (u32 i = 0; i < count; ++i) items[i] = g.Load<u32>(base + 4 * i);
  std::stable_sort(items.begin(), items.end(), [&](u32 a, u32 b) {
    g.Store<u32>(kScratch, a);
    g.Store<u32>(kScratch + 4, b);
    // The comparison takes the addresses of the two elements, not their values, hence the scratch
    // words, which are overwritten for each pair. Only a negative result puts a first; on 0 the
    // stable sort keeps the original order.
    return g.Call(compare, kScratch, kScratch + 4) < 0;
  });
  for (u32 i = 0; i < count; ++i) g.Store<u32>(base + 4 * i, items[i]);
}

// Builds the list once per process, on the first call, and aborts if a range of guest memory can't
// be committed, since neither benchmark can run without it.
uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kArea, 0x100000) ||
        !memory::Commit(kStackTop - kStackSize, kStackSize) || !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const dispatch::Row extra[] = {{sym::game::CrtQsort.address, Cdecl<Qsort>, "game::CrtQsort"}};
    Heap::BuildDispatcher(g, extra);
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    hooks.pool_allocate() = {sym::game::FixedPoolAlloc.address};
    hooks.pool_free() = {sym::game::FixedPoolFree.address};
    // Both words of the list head point at the head itself, the empty form of a circular doubly
    // linked list.
    g.Store<u32>(game::kPoolList, game::kPoolList);
    g.Store<u32>(game::kPoolList + 4, game::kPoolList);
    g.Store<u32>(game::kMeshModuleOffset, kMeshBlockOffset);
    // Two opaque untextured materials.
    for (u32 m = 0; m < 2; ++m) g.Store<u32>(kMaterials + 28 * m + 4, 0xFFFFFFFF);
    const game::TriangleBuildList l = g[Guest<game::TriangleBuildList>{kList}];
    l.capacity() = kTriangles;
    l.count() = kTriangles;
    l.entries() = kEntries;
    u32 at = kEntries;
    // Appends one triangle and moves the cursor on by one entry. The cast to 16 bits loses nothing
    // here, as the highest vertex index is 17 * 17 - 1 = 288.
    const auto add = [&](u32 a, u32 b, u32 c, u32 material) {
      const game::BuildEntry e = g[Guest<game::BuildEntry>{at}];
      e.a() = static_cast<u16>(a);
      e.b() = static_cast<u16>(b);
      e.c() = static_cast<u16>(c);
      e.material() = material;
      at += game::BuildEntry::kSize;
    };
    const u32 row = kSide + 1;
    for (u32 y = 0; y < kSide; ++y) {
      for (u32 x = 0; x < kSide; ++x) {
        const u32 v = row * y + x;
        // Switches material in tiles of 4 x 4 quads, like a chessboard: quad x = 5, y = 2 gives (1
        // + 0) % 2 = 1, the second material.
        const u32 material = kMaterials + 28 * ((x / 4 + y / 4) % 2);
        // The two triangles run through their shared edge in opposite directions, so both have the
        // same winding. The first quad gives (0, 17, 1) and (1, 17, 18).
        add(v, v + row, v + 1, material);
        add(v + 1, v + row, v + row + 1, material);
      }
    }
    return base;
  }();
  return mem;
}

// The builder is a template argument, so both benchmarks run the same loop and differ only in the
// function called.
template <Guest<game::MeshHeader> (*Build)(Env&, Guest<game::TriangleBuildList>, u32)>
void RunBuild(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  Env g{ctx, mem};
  u32 last = 0;
  for (auto _ : state) {
    // Each build starts from the same heap state and reuses the memory of the mesh before it. A
    // mesh is therefore good only until the next reset; the one read after the loop is the last
    // built, with no reset after it.
    Heap::Reset();
    ctx.esp = kStackTop - 16;
    last = Build(g, {kList}, 0).address;
    benchmark::DoNotOptimize(last);
    benchmark::ClobberMemory();
  }
  // A builder that gave no mesh, or one without indices, would look fast, so the run is reported
  // as an error instead of a time.
  if (last == 0 || g[Guest<game::MeshHeader>{last}].total_indices() == 0) {
    state.SkipWithError("nothing built");
  }
  // Counts source triangles, 512 a build, not the indices produced, so the rates of the two
  // builders compare directly.
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_MeshBuildStripsOriented(benchmark::State& state) {
  RunBuild<game::MeshBuildStripsOriented>(state);
}
BENCHMARK(BM_MeshBuildStripsOriented);

void BM_MeshBuildTriangleLists(benchmark::State& state) {
  RunBuild<game::MeshBuildTriangleLists>(state);
}
BENCHMARK(BM_MeshBuildTriangleLists);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_MeshBuildStripsOriented", "BM_MeshBuildTriangleLists"}});
}
