// game::CameraUpdateVisibleSectors over a balanced tree of 256 leaves along x, about half
// of them in view, against the same walk (the stack of pending subtrees, the near child
// first, the six planes at their selected corners) over host structs of the tree, in one
// run.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "engine/worlds/camera_worlds.h"
#include "engine/worlds/world_records.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x400000;
constexpr uint32_t kLeaves = 256;
constexpr uint32_t kSectorSize = 152;
constexpr uint32_t kCameraDataOffset = 400;
constexpr float kViewLimit = 128.0f;  // x <= 128 is in view

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Guest addresses, not host pointers. They stay 0 until GuestOnce has built the scene, so a
// benchmark has to call it before reading them.
uint32_t g_world = 0;
uint32_t g_camera = 0;

// Leaf i is the cell [i, i + 1] x [0, 1] x [0, 1].
uint32_t BuildTree(Env& g, uint32_t lo, uint32_t hi) {
  // hi must be above lo: an empty range would halve into itself without end. The 256 leaves give
  // 255 planes in 8 levels.
  if (hi - lo == 1) {
    const uint32_t leaf = Heap::Malloc(kSectorSize);
    const game::WorldSector s = g[Guest<game::WorldSector>{leaf}];
    s.type() = game::kWorldSectorType;
    const uint32_t box = s.space_box().address;
    // The maximum corner comes first, then the minimum: leaf 5 stores 6, 1, 1, 5, 0, 0.
    const float b[6] = {static_cast<float>(hi), 1, 1, static_cast<float>(lo), 0, 0};
    for (uint32_t k = 0; k < 6; ++k) g.Store<f32>(box + 4 * k, b[k]);
    return leaf;
  }
  const uint32_t mid = (lo + hi) / 2;
  const uint32_t plane = Heap::Malloc(game::PlaneSector::kSize);
  const game::PlaneSector p = g[Guest<game::PlaneSector>{plane}];
  p.type() = 0;
  p.value() = static_cast<float>(mid);
  // Neighbouring cells touch but do not overlap, so both extents equal the dividing value: the
  // root over 0 to 256 has 128 in all three fields.
  p.left_extent() = static_cast<float>(mid);
  p.right_extent() = static_cast<float>(mid);
  p.left() = BuildTree(g, lo, mid);
  p.right() = BuildTree(g, mid, hi);
  return plane;
}

// Builds the guest scene on the first call and returns the same base afterwards, which keeps the
// set-up out of the timed loop. A failed reservation or commit ends the process.
uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    ctx.fpu_control = 0x27F;
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    g.Store<u32>(game::kCameraWorldDataOffset, kCameraDataOffset);
    g_world = Heap::Malloc(game::World::kSize);
    const game::World w = g[Guest<game::World>{g_world}];
    w.sector_order() = 1;
    w.root() = BuildTree(g, 0, kLeaves);
    // A frame that is its own clean root, at x = 40.
    const uint32_t frame = Heap::Malloc(game::Frame::kSize);
    g[Guest<game::Frame>{frame}].root() = Guest<game::Frame>{frame};
    g.Store<f32>(g[Guest<game::Frame>{frame}].world().address + 48, 40.0f);
    g_camera = Heap::Malloc(kCameraDataOffset + game::CameraWorldData::kSize);
    const game::Camera c = g[Guest<game::Camera>{g_camera}];
    c.frame() = Guest<game::Frame>{frame};
    for (uint32_t k = 0; k < 3; ++k) {
      g.Store<f32>(c.box().address + 4 * k, 1e9f);
      g.Store<f32>(c.box().address + 12 + 4 * k, -1e9f);
    }
    // Plane 0: x <= 128 at the min corner; the other planes pass everything.
    g.Store<f32>(c.planes().address, 1.0f);
    g.Store<f32>(c.planes().address + 12, kViewLimit);
    for (uint32_t k = 0; k < 3; ++k) g.Store<u8>(c.planes().address + 16 + k, 1);
    g[Guest<game::CameraWorldData>{g_camera + kCameraDataOffset}].world() = g_world;
    return base;
  }();
  return mem;
}

void BM_VisibleSectors256(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  for (auto _ : state) {
    game::CameraUpdateVisibleSectors(g, g_world, g_camera);
    benchmark::ClobberMemory();
  }
  // Leaves 0 to 128 have their minimum x at or below 128, so 129 are visible; leaf 128 lies on the
  // limit and counts. With another count the time would belong to a different walk.
  const s32 count = g[Guest<game::CameraWorldData>{g_camera + kCameraDataOffset}].count();
  if (count != static_cast<s32>(kViewLimit) + 1) std::abort();
}
BENCHMARK(BM_VisibleSectors256);

// Planes and leaves share one struct; the children are indexes into HostWorld::nodes. A plane's
// type is four times its axis, as Update divides it by 4, and only a leaf's box is filled.
struct HostNode {
  int32_t type;  // -1 a leaf
  float value, left_extent, right_extent;
  uint32_t left, right;
  std::array<float, 6> box;
};
// A box is outside when its selected corner's dot product with the normal exceeds the distance. A
// selector of 0 takes the maximum on its axis, any other value the minimum.
struct HostPlane {
  std::array<float, 3> normal;
  float distance;
  std::array<uint8_t, 3> selectors;
};

struct HostWorld {
  std::vector<HostNode> nodes;
  // Planes 1 to 5 stay all zero: dot product and distance are both 0, and InView rejects only
  // above 0.
  std::array<HostPlane, 6> planes{};
  // Maximum corner first, as in HostNode::box. It is wide enough to cut off no subtree, so all 256
  // leaves reach InView.
  std::array<float, 6> view{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
  std::array<float, 3> eye{40, 0, 0};
  std::vector<uint32_t> visible;

  // Returns the node's index. The slot is taken before the children are built, which puts the root
  // at 0, and is looked up by index again afterwards, because the children's push_back can move
  // the vector's storage.
  uint32_t Build(uint32_t lo, uint32_t hi) {
    const auto at = static_cast<uint32_t>(nodes.size());
    nodes.push_back({});
    if (hi - lo == 1) {
      nodes[at] = {-1, 0, 0, 0, 0, 0, {static_cast<float>(hi), 1, 1, static_cast<float>(lo), 0, 0}};
      return at;
    }
    const uint32_t mid = (lo + hi) / 2;
    const auto v = static_cast<float>(mid);
    const uint32_t l = Build(lo, mid);
    const uint32_t r = Build(mid, hi);
    nodes[at] = {0, v, v, v, l, r, {}};
    return at;
  }
  HostWorld() {
    Build(0, kLeaves);
    planes[0] = {{1, 0, 0}, kViewLimit, {1, 1, 1}};
  }
  bool InView(const std::array<float, 6>& b) const {
    for (const HostPlane& p : planes) {
      float dot = 0;
      for (int k = 0; k < 3; ++k) dot += p.normal[k] * (p.selectors[k] == 0 ? b[k] : b[3 + k]);
      if (dot - p.distance > 0) return false;
    }
    return true;
  }
  void Update() {
    visible.clear();
    // At most one subtree waits for each plane above the current node, 8 in this tree, well within
    // the 64 slots.
    uint32_t stack[64];
    uint32_t depth = 0;
    uint32_t node = 0;
    while (true) {
      const HostNode& n = nodes[node];
      if (n.type >= 0) {
        const int a = n.type / 4;
        // A view wholly on one side enters that child alone; otherwise the child nearer the eye is
        // entered and the other waits. With the eye at 40, the root at 128 goes left and stacks
        // its right half.
        if (view[3 + a] >= n.left_extent) {
          node = n.right;
        } else if (view[a] <= n.right_extent) {
          node = n.left;
        } else {
          const bool right_near = eye[a] > n.value;
          if (depth < 64) stack[depth++] = right_near ? n.left : n.right;
          node = right_near ? n.right : n.left;
        }
        continue;
      }
      if (InView(n.box)) visible.push_back(node);
      if (depth == 0) break;
      node = stack[--depth];
    }
  }
};

void BM_HostVisibleSectors256(benchmark::State& state) {
  HostWorld world;
  for (auto _ : state) {
    world.Update();
    benchmark::DoNotOptimize(world.visible.data());
    benchmark::ClobberMemory();
  }
  // The same 129 leaves as in the guest walk, so both figures cover equal work.
  if (world.visible.size() != static_cast<size_t>(kViewLimit) + 1) std::abort();
}
BENCHMARK(BM_HostVisibleSectors256);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_VisibleSectors256", "BM_HostVisibleSectors256"}});
}
