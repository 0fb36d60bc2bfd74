/*
 * Samples points inside one sector's cell and runs an occlusion pass from those that qualify.
 * PvsSampleSector walks a grid that gets finer by level; a point must locate in the sector and
 * then pass PvsTestSamplePoint, which relies on PvsNearestTriangleSide for points that touch no
 * triangle. State is kept in guest memory: locating a point overwrites the viewer globals, the
 * samples-done count runs on across sectors, and the sector's record holds where its grid stopped.
 * Cells, centres, level shifts and the world diagonal must be set before sampling.
 */
#include "engine/geometry/pvs_sampling.h"

#include <algorithm>
#include <cmath>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_culling.h"
#include "engine/geometry/pvs_occluders.h"
#include "engine/geometry/pvs_pass.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_splitting.h"
#include "runtime/cpu.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kSampleCounted = 12;
constexpr u32 kSphereKind = 3;

// A sphere query {centre, radius, 8 bytes unused, kind} in the local at `at`.
void FillSphereQuery(Env& g, u32 at, u32 point, f32 radius) {
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(at + 4 * k, g.Load<u32>(point + 4 * k));
  g.Store<f32>(at + 12, radius);
  g.Store<u32>(at + 24, kSphereKind);
}

// Whether the point locates in the sector whose index is `index`.
bool LocatesIn(Env& g, u32 point, s32 index) {
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(kPvsLocatePoint + 4 * k, g.Load<u32>(point + 4 * k));
  // Reset before the walk, so that the sector found for an earlier point cannot pass for this
  // one's.
  g.Store<u32>(kPvsViewerData, 0);
  g.Store<s32>(kPvsViewerIndex, -1);
  StackLocal counter(g, 4);
  g.Store<u32>(counter.Address(), 0);
  g.Call(sym::game::WorldForAllSectors, g.Load<u32>(kPvsCurrentWorld),
         sym::game::PvsLocateCallback.address, counter.Address());
  counter.Release();
  return g.Load<s32>(kPvsViewerIndex) == index;
}

// Both ends count as inside. A NaN coordinate compares false, so the sampler skips its cell.
bool Inside(f32 c, f32 min, f32 max) {
  return min <= c && c <= max;
}

}  // namespace

u32 PvsSampleSector(Env& g, u32 sector, u32 box, u32 spacing) {
  const f32 one = g.Load<f32>(kFloatOne.address);
  // The addend keeps a quotient just under a whole number from being truncated one too low. With
  // spacing 1 and an addend of 0.001, n = 1 + 1 = 2 and the budget is 8 samples.
  const s32 n =
      cpu::TruncateToInt<s32>(one / g.Load<f32>(spacing) + g.Load<f32>(kPvsSideAbove)) + 1;
  const u32 un = static_cast<u32>(n);
  // The cube is formed in u32, where it may wrap; a budget that reads as 0 or negative takes no
  // samples.
  const s32 budget = static_cast<s32>(un * un * un);
  s32 taken = 0;
  const PvsSectorData r = PvsSectorRecord(g, sector);
  const u32 record = r.Address();
  const u32 base = (g.Call(sym::game::WorldSectorGetNumTriangles, sector) & 0xFFFF) != 0 ? 5 : 4;
  const u32 saved = r.build_progress();
  const u32 level0 = (saved & 0xFF) + 1;
  // A fresh sector runs levels 1 to base; later calls add one level each, up to base + 3. With
  // base 5 and finished levels, the saved byte goes 0, 4, 5, 6, 7 and the limit 5, 6, 7, 8, 8.
  const u32 limit = std::min(base + 3, std::max(base, (saved & 0xFF) + 2));
  const f32 max_x = g.Load<f32>(box), max_y = g.Load<f32>(box + 4), max_z = g.Load<f32>(box + 8);
  const f32 min_x = g.Load<f32>(box + 12), min_y = g.Load<f32>(box + 16),
            min_z = g.Load<f32>(box + 20);
  const f32 half = g.Load<f32>(kFloatHalf.address), shrink = g.Load<f32>(kPvsSampleShrink);
  const auto pull = [&](f32 c, u32 axis) {
    const f32 centre = g.Load<f32>(record + PvsSectorData::kCellCentre + 4 * axis);
    return (c - centre) * shrink + centre;
  };
  // Cells along one axis: a negative shift delays the doubling on the shorter axes. With shift -2,
  // levels 1 to 3 give 1 cell, level 4 gives 2 and level 5 gives 4.
  const auto cells = [&](u32 level, u32 axis) {
    const s32 shift = g.Load<s32>(record + PvsSectorData::kLevelShift + 4 * axis);
    const s32 e = std::max(static_cast<s32>(level) + shift, 1) - 1;
    return u32{1} << (e & 31);  // as the shift instruction counts
  };
  StackLocal point(g, 12);
  const u32 p = point.Address();
  u32 i0 = saved >> 24, j0 = (saved >> 16) & 0xFF, k0 = (saved >> 8) & 0xFF;
  if (budget > 0 && level0 <= limit) {
    for (u32 level = level0; level <= limit; ++level) {
      const u32 nx = cells(level, 0), ny = cells(level, 1), nz = cells(level, 2);
      const f32 sx = one / static_cast<f32>(nx), sy = one / static_cast<f32>(ny),
                sz = one / static_cast<f32>(nz);
      const f32 ox = half * sx, oy = half * sy, oz = half * sz;
      u32 i = i0, j = j0, k = k0;
      bool full = false;
      for (; i < nx && !full; ++i) {
        // Points sit at the middle of their cells. x and z run from the maximum down, y from the
        // minimum up: in a unit cell with nx = 4, i = 0 gives tx = 0.125 and x = 0.875.
        const f32 tx = ox + static_cast<f32>(i) * sx;
        const f32 x = pull(tx * min_x + (one - tx) * max_x, 0);
        if (!Inside(x, min_x, max_x)) continue;
        // The saved j applies only in the saved row, and the saved k only in the saved row and
        // column; later ones start at 0.
        for (j = i == i0 ? j0 : 0; j < ny && !full; ++j) {
          const f32 ty = oy + static_cast<f32>(j) * sy;
          const f32 y = pull(ty * max_y + (one - ty) * min_y, 1);
          if (!Inside(y, min_y, max_y)) continue;
          for (k = i == i0 && j == j0 ? k0 : 0; k < nz; ++k) {
            const f32 tz = oz + static_cast<f32>(k) * sz;
            const f32 z = pull(tz * min_z + (one - tz) * max_z, 2);
            if (!Inside(z, min_z, max_z)) continue;
            g.Store<f32>(p, x);
            g.Store<f32>(p + 4, y);
            g.Store<f32>(p + 8, z);
            // The test runs only for points that locate in this sector, since its pass starts from
            // the viewer's sector.
            if (LocatesIn(g, p, s32{r.index()}) &&
                g.Call(sym::game::PvsTestSamplePoint, p, g.Load<u32>(kPvsUseCollisionData)) != 0) {
              ++taken;
              const u32 done = g.Load<u32>(kPvsSamplesDone) + 1;
              g.Store<u32>(kPvsSamplesDone, done);
              const u32 world = g.Load<u32>(kPvsCurrentWorld);
              if (const u32 callback = PvsWorldRecord(g, world).progress_callback()) {
                const s32 total = static_cast<s32>(
                    static_cast<u32>(g.Load<s32>(kPvsSectorCount)) *
                    static_cast<u32>(s32{PvsWorldRecord(g, world).samples_per_sector()}));
                // May exceed 100: with a scale of 100, 2 sectors and 1 sample per sector, the
                // third sample reports 150.
                const f32 percent = g.Load<f32>(kPvsPercentScale.address) * static_cast<f32>(done) /
                                    static_cast<f32>(total);
                if (g.Call(GuestFn<u32(u32, f32)>{callback}, kSampleCounted, percent) == 0) {
                  point.Release();
                  // Leaves the record as the last finished level wrote it, so the points of the
                  // interrupted level are sampled again, and the count is not topped up.
                  return 0;
                }
              }
            }
            if (taken >= budget) {
              full = true;
              break;
            }
          }
          if (full) break;
        }
        if (full) break;
      }
      // The low byte is one less than the level, so the next call re-enters this level. If it was
      // finished, i equals nx and the loop falls through to the next level; if the budget ran out,
      // the breaks kept i, j and k on the last cell, which is sampled again.
      r.build_progress() = (level - 1) + (k << 8) + (j << 16) + (i << 24);
      if (full) break;
      i0 = j0 = k0 = 0;
    }
  }
  point.Release();
  // Counts the untaken rest of the budget as done, so a sector advances the count by its whole
  // budget even if no point qualified.
  g.Store<u32>(kPvsSamplesDone,
               g.Load<u32>(kPvsSamplesDone) + static_cast<u32>(budget) - static_cast<u32>(taken));
  return sector;
}

u32 PvsTestSamplePoint(Env& g, u32 point, u32 use_collision) {
  const u32 world = g.Load<u32>(kPvsCurrentWorld);
  u32 had = 0;
  if (use_collision != 0) {
    had = g.Call(sym::game::VisitWithCallbackC, world);
    // Runs only when the call above answered 0, and VisitWithCallbackB at the end depends on the
    // same answer. A new return between them must keep the two paired.
    if (had == 0) g.Call(sym::game::VisitWithCallbackA, world, 0);
  }
  if (PvsWorldRecord(g, world).occluders_ready() == 0) PvsBuildAllOccluders(g);
  PvsLocateViewer(g, world, point);
  if (use_collision == 0) {
    PvsOcclusionPass(g, point, g.Load<u32>(kPvsViewerData));
    return 1;
  }
  StackLocal locals(g, 28 + 4);
  const u32 query = locals.Address(), hit = query + 28;
  // A triangle within 0.1 sets this flag; the point then counts as a sample but gets no occlusion
  // pass.
  g.Store<u32>(hit, 0);
  FillSphereQuery(g, query, point, 0.1f);
  g.Call(sym::game::WorldForAllQueryTriangles, world, query,
         sym::game::PvsAnyTriangleCallback.address, hit);
  const u32 viewer = g.Load<u32>(kPvsViewerData);
  const f32 cell = viewer != 0 ? g.Load<f32>(viewer + 76) : 0.0f;
  const f32 by_cell = g.Load<f32>(kFrameReadTolerance.address) * cell;
  const f32 by_world = g.Load<f32>(kSplitSpreadFactor) * g.Load<f32>(kPvsWorldDiagonal);
  // The larger radius wins: with factors 0.5 and 0.25 and a world diagonal of 8, a cell diagonal
  // of 6 gives max(3, 2) = 3.
  const f32 radius = by_cell > by_world ? by_cell : by_world;
  u32 result = 1;
  if (g.Load<u32>(hit) == 0) {
    if (PvsNearestTriangleSide(g, point, radius) == 0) {
      result = 0;
    } else {
      PvsOcclusionPass(g, point, g.Load<u32>(kPvsViewerData));
    }
  }
  locals.Release();
  if (had == 0) g.Call(sym::game::VisitWithCallbackB, world);
  return result;
}

u32 PvsNearestTriangleSide(Env& g, u32 point, f32 radius) {
  StackLocal locals(g, 28 + 8);
  const u32 query = locals.Address(), data = query + 28;
  u32 side = 0;
  for (;;) {
    if (radius > g.Load<f32>(kPvsWorldDiagonal)) break;
    const f32 squared = radius * radius;
    // Starts at twice the squared radius, so an untouched value can never pass the test below for
    // a hit.
    g.Store<f32>(data, 2.0f * squared);
    g.Store<u32>(data + 4, 0);
    FillSphereQuery(g, query, point, radius);
    g.Call(sym::game::WorldForAllQueryTriangles, g.Load<u32>(kPvsCurrentWorld), query,
           sym::game::PvsNearestTriangleCallback.address, data);
    if (g.Load<f32>(data) < squared) {
      side = g.Load<u32>(data + 4);
      break;
    }
    // The next radius would ask the same again, or grow without end.
    if (!(radius > 0.0f) || !std::isfinite(radius)) break;
    radius = 2.0f * radius;
  }
  locals.Release();
  return side;
}

u32 PvsAnyTriangleCallback(Env& g, u32, u32, u32, f32, u32 flag) {
  g.Store<u32>(flag, 1);
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsSampleSector),
    QV_SYMBOL_ROW(Cdecl, game::PvsTestSamplePoint),
    QV_SYMBOL_ROW(Cdecl, game::PvsNearestTriangleSide),
    QV_SYMBOL_ROW(Cdecl, game::PvsAnyTriangleCallback),
};

}  // namespace
}  // namespace qv::game
