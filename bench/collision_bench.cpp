// A box touching about 1% of a 4,096-triangle mesh: game::CollisionTreeForBoxLeaves over
// the mesh's built tree with a leaf callback that runs game::TriangleBoxTest on the leaf's
// triangles, against game::TriangleBoxTest on every triangle, in one run.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/collision/collision_build.h"
#include "engine/collision/collision_queries.h"
#include "engine/collision/triangle_tests.h"
#include "engine/core/image_data.h"
#include "runtime/memory.h"
#include "symbols/image.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x2000000;
constexpr uint32_t kCellsX = 64;
constexpr uint32_t kCellsY = 32;
constexpr uint32_t kTriangles = 2 * kCellsX * kCellsY;
static_assert(kTriangles == 4096);
// A guest address that the dispatcher maps to LeafCallback, so the tree walk can be handed a host
// function as its callback.
constexpr uint32_t kLeafCallback = dispatch::StandInAddress(dispatch::kFirstTestStandIn);

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// {box, vertices, triangles, map, hits}
struct Query : GuestRecord<20> {
  // The second template argument is the field's byte offset; five u32 fields fill the 20 bytes.
  // The first four hold guest addresses, and `hits` is a running count.
  auto box() const { return Field<u32, 0>(); }
  auto vertices() const { return Field<u32, 4>(); }
  auto triangles() const { return Field<u32, 8>(); }
  auto map() const { return Field<u32, 12>(); }
  auto hits() const { return Field<u32, 16>(); }
};

u32 TestTriangle(Env& g, const Query& q, u32 triangle) {
  // A triangle takes 8 bytes, its three u16 vertex indices in the first six. Triangle 5 starts at
  // +40 and its corner 2 index is at +44; an index of 70 then means the vertex at +840.
  const u32 at = q.triangles() + 8 * triangle;
  const auto v = [&](u32 k) {
    return Guest<game::Vec3>{q.vertices() + 12 * g.Load<u16>(at + 2 * k)};
  };
  return game::TriangleBoxTest(g, Guest<game::Box>{q.box()}, v(0), v(1), v(2));
}

// `first` and `count` select a run of the map, not of the triangles: with first 10 and count 3,
// map entries 10 to 12 give the triangle indices to test. `data` is the address of the Query
// passed to the tree walk.
u32 LeafCallback(Env& g, u32 count, u32 first, u32 data) {
  const Query q = g[Guest<Query>{data}];
  for (u32 i = first; i < first + count; ++i) {
    // The count is kept in guest memory, so it adds up over all the leaves of one walk until the
    // benchmark resets it.
    q.hits() = q.hits() + TestTriangle(g, q, g.Load<u16>(q.map() + 2 * i));
  }
  return 1;
}

// qsort with the comparator called through the dispatcher, as the C runtime's.
void Qsort(Env& g, u32 base, u32 count, u32 size, u32 comparator) {
  // The elements are moved as single u32 words, so no other element size can be sorted here.
  if (size != 4) std::abort();
  std::vector<u32> words(count);
  for (u32 i = 0; i < count; ++i) words[i] = g.Load<u32>(base + 4 * i);
  // The comparator takes guest addresses, not values, so each pair of words is copied into these 8
  // bytes before the call.
  const u32 scratch = Heap::Malloc(8);
  const GuestFn<s32(u32, u32)> compare{comparator};
  // Sorts a host copy, so the guest array stays unchanged until the write-back below. Elements
  // that compare equal keep their order, which makes the result repeatable.
  std::stable_sort(words.begin(), words.end(), [&](u32 a, u32 b) {
    g.Store<u32>(scratch, a);
    g.Store<u32>(scratch + 4, b);
    return g.Call(compare, scratch, scratch + 4) < 0;
  });
  for (u32 i = 0; i < count; ++i) g.Store<u32>(base + 4 * i, words[i]);
}

// Guest addresses of the built tree and the planted Query; both are zero until GuestOnce has run.
uint32_t g_tree = 0;
uint32_t g_query = 0;

// Builds the mesh, its tree and the query once per process, for both benchmarks. The dispatcher
// rows and the image values are in place before CollisionDataCreate runs.
uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(0x145000, 0x1000) ||
        !memory::Commit(0x2B9000, 0x10000) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    ctx.fpu_control = 0x27F;
    Env g{ctx, base};
    const dispatch::Row extra[] = {
        {kLeafCallback, Cdecl<LeafCallback>, "bench::LeafCallback"},
        {sym::game::CrtQsort.address, Cdecl<Qsort>, "game::CrtQsort"},
    };
    Heap::BuildDispatcher(g, extra);
    // The image's values as the tests plant them.
    g.Store<f32>(game::kFloatZero.address, 0.0f);
    g.Store<f32>(game::kSplitSpreadFactor, 1e-3f);
    g.Store<f32>(game::kFloatHalf.address, 0.25f);
    g.Store<f32>(game::kFloatOne.address, 1.0f);
    g.Store<f32>(game::kSplitBucketNumerator.address, 32.0f);
    g.Store<f32>(game::kSplitCostLimit, 1e30f);
    const u32 table[] = {game::kClassifyByReach, game::kClassifyLeft, game::kClassifyRight,
                         game::kClassifyLeft};
    for (u32 i = 0; i < 4; ++i) g.Store<u32>(game::kClassifyJumpTable + 4 * i, table[i]);

    // One more vertex than cells each way: 65 * 33 = 2,145 vertices, so every index fits the u16
    // of a triangle record.
    const u32 columns = kCellsX + 1;
    const u32 vertices = Heap::Malloc(12 * columns * (kCellsY + 1));
    uint32_t seed = 12345;
    for (u32 y = 0; y <= kCellsY; ++y) {
      for (u32 x = 0; x <= kCellsX; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const u32 at = vertices + 12 * (y * columns + x);
        g.Store<f32>(at, static_cast<f32>(x));
        g.Store<f32>(at + 4, static_cast<f32>(y));
        // Heights lie in [-0.5, 0.5), inside the query box's z range of -1 to 1, so only x and y
        // decide which triangles the box can touch.
        g.Store<f32>(at + 8, static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24) - 0.5f);
      }
    }
    const u32 triangles = Heap::Malloc(8 * kTriangles);
    u32 t = triangles;
    // Appends one 8-byte record at `t`; its last two bytes are not written.
    const auto put = [&](u32 a, u32 b, u32 c) {
      g.Store<u16>(t, static_cast<u16>(a));
      g.Store<u16>(t + 2, static_cast<u16>(b));
      g.Store<u16>(t + 4, static_cast<u16>(c));
      t += 8;
    };
    for (u32 y = 0; y < kCellsY; ++y) {
      for (u32 x = 0; x < kCellsX; ++x) {
        // Each cell is split along the diagonal from v to v + columns + 1. Cell x = 1, y = 2 has v
        // = 131 and gives (131, 132, 197) and (131, 197, 196).
        const u32 v = y * columns + x;
        put(v, v + 1, v + columns + 1);
        put(v, v + columns + 1, v + columns);
      }
    }
    const Guest<game::CollisionData> data =
        game::CollisionDataCreate(g, columns * (kCellsY + 1), vertices, kTriangles, triangles);
    if (!data) std::abort();
    const game::CollisionData d = g[data];
    const Guest<game::CollisionTree> tree = d.tree();
    g_tree = tree.address;
    // About 1% of the mesh: 4.5 x 4.5 cells, some 40 triangles.
    const u32 box = Heap::Malloc(24);
    // The upper corner comes first, then the lower. The box spans cells 20 to 24 in x and 10 to 14
    // in y: 25 cells, so at most 50 triangles.
    const f32 corners[] = {24.7f, 14.8f, 1.0f, 20.2f, 10.3f, -1.0f};
    for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, corners[i]);
    g_query = Heap::Malloc(Query::kSize);
    const Query q = g[Guest<Query>{g_query}];
    q.box() = box;
    q.vertices() = vertices;
    q.triangles() = triangles;
    // Only the leaf callback reads the map; the brute force loop goes by triangle index.
    q.map() = d.map();
    q.hits() = 0;
    return base;
  }();
  return mem;
}

void BM_CollisionBoxQuery(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  const Query q = g[Guest<Query>{g_query}];
  for (auto _ : state) {
    // LeafCallback only adds to the count, so without this reset the hits of earlier iterations
    // would pile up.
    q.hits() = 0;
    const u32 box = q.box();
    game::CollisionTreeForBoxLeaves(g, Guest<game::CollisionTree>{g_tree}, Guest<game::Box>{box},
                                    kLeafCallback, g_query);
    u32 hits = q.hits();
    benchmark::DoNotOptimize(hits);
  }
  // The last iteration's count, reported by both benchmarks under the same name so that the two
  // results can be compared.
  state.counters["hits"] = static_cast<double>(u32{q.hits()});
}
BENCHMARK(BM_CollisionBoxQuery);

void BM_CollisionBoxBruteForce(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  const Query q = g[Guest<Query>{g_query}];
  // Declared outside the loop so that the last iteration's count is still there for the counter.
  u32 hits = 0;
  for (auto _ : state) {
    hits = 0;
    // Runs the same test as the leaf callback, but calls it directly and on all 4,096 triangles.
    for (u32 i = 0; i < kTriangles; ++i) hits += TestTriangle(g, q, i);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_CollisionBoxBruteForce);

}  // namespace

int main(int argc, char** argv) {
  // The tree query is the measured figure, and the brute force loop is its baseline.
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_CollisionBoxQuery", "BM_CollisionBoxBruteForce"}});
}
