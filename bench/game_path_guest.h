#pragma once
// The guest the path benchmarks run in: the stack, a working area, a bump heap and the
// image pages committed, the dispatcher over the registered rows, pool matrices from the
// memory hooks, the paths' constants, and a 16-point path laid in the area with its frames
// built by the game's frame builder.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/fixed_pool.h"
#include "game/camera/path_frames.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_oracle.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/core.h"

namespace qv::bench::paths {

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kArea = 0x00E00000;
constexpr uint32_t kAreaSize = 0x10000;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kPointCount = 16;
constexpr f32 kDegreesPerRadian = 0.0174532924f;
using Heap = BumpHeap<kHeap, kHeapSize>;

inline const std::vector<game::testing::HostPoint>& HostPoints() {
  static const std::vector<game::testing::HostPoint> points = [] {
    std::vector<game::testing::HostPoint> p;
    for (uint32_t i = 0; i < kPointCount; ++i) {
      const f32 x = static_cast<f32>(i);
      p.push_back({{x * 2.5f, (x * 0.75f) - 3.0f, x * x * 0.125f},
                   x * 3.0f - 20.0f,
                   15.0f - x * 2.0f,
                   x / 15.0f});
    }
    return p;
  }();
  return points;
}

// The guest with the pool record of the matrices at `pool` and the path's payload at
// `payload`, its points from `points` on; the memory base.
inline uint8_t* OpenPathGuest(uint32_t pool, uint32_t payload, uint32_t points) {
  const uint32_t pages[] = {game::kMemoryFunctions & ~0xFFFu, 0x2B9000, 0x2C6000,
                            game::kPlaceholderBlock};
  if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
      !memory::Commit(kArea, kAreaSize) || !memory::Commit(kHeap, kHeapSize)) {
    std::abort();
  }
  for (const uint32_t page : pages) {
    if (!memory::Commit(page, 0x1000)) std::abort();
  }
  uint8_t* base = memory::Base();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, base};
  ctx.esp = kStackTop - 0x100;
  Heap::BuildDispatcher(g);
  const game::MemoryFunctions hooks = game::EngineMemory(g);
  hooks.pool_allocate() = {sym::game::PoolHookTakeAllocated.address};
  hooks.pool_free() = {sym::game::PoolHookGiveBackAllocated.address};
  g[Guest<game::FixedPool>{pool}].slot_size() = game::Matrix::kSize;
  game::MatrixModuleBlock(g).pool() = Guest<game::FixedPool>{pool};
  g.Store<f32>(0x2B9B30, 0.0f);
  g.Store<f32>(0x2B9BD4, 1.0f);
  g.Store<f32>(0x2B9B28, -1.0f);
  g.Store<f32>(game::kDegreesToRadians, kDegreesPerRadian);
  const game::PointPath path = g[Guest<game::PointPath>{payload}];
  path.count() = kPointCount;
  path.first() = points;
  const std::vector<game::testing::HostPoint>& host = HostPoints();
  for (uint32_t i = 0; i < kPointCount; ++i) {
    const game::PathPoint p = g[Guest<game::PathPoint>{points + game::PathPoint::kSize * i}];
    p.previous() = i == 0 ? 0 : p.Address() - game::PathPoint::kSize;
    p.next() = i + 1 == kPointCount ? 0 : p.Address() + game::PathPoint::kSize;
    for (uint32_t c = 0; c < 3; ++c) g.Store<f32>(p.position().address + 4 * c, host[i].p[c]);
    p.tilt() = host[i].tilt;
    p.roll() = host[i].roll;
    p.t() = host[i].t;
  }
  game::PointPathBuildFrames(g, payload, 0);
  return base;
}

}  // namespace qv::bench::paths
