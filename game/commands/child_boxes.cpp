/*
 * Works out the axis-aligned box of a child in an owner's list and tests such boxes against other
 * boxes, segments and keyed points. A box is 24 bytes in guest memory, the max corner first and
 * then the min. The child's record holds a cached box with the clock of its last computation,
 * which ChildGetBox consults and refreshes. The two probes expand a box into eight corners and run
 * twelve triangles, taken from index tables in the image, through the contact tests. The sweep
 * samples a mover's path, asks ChildGetBox for the box at each sample and looks for keys inside
 * it.
 */
#include <cmath>

#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

using namespace motion;

constexpr u32 kBoxBytes = 24;
constexpr u32 kCorners = 8;
constexpr u32 kTriangles = 12;
constexpr u32 kTransformFlags = 12;
constexpr u32 kChildIdTop = 4;
// Both ends belong to the range of targets looked up as level objects.
constexpr u32 kLevelFirst = 0x7000001;
constexpr u32 kLevelLast = 0x7FFFFFE;

// The eight corners of a box {max, min}: bit 0 of the index takes x from max, bit 1 y,
// bit 2 z.
void BuildCorners(Env& g, u32 box, u32 corners) {
  // Index 5 has bits 0 and 2 set, so that corner takes max x, min y and max z.
  for (u32 k = 0; k < kCorners; ++k) {
    for (u32 a = 0; a < 3; ++a) {
      const bool from_max = ((k >> a) & 1) != 0;
      g.Store<f32>(corners + 12 * k + 4 * a, g.Load<f32>(box + (from_max ? 0 : 12) + 4 * a));
    }
  }
}

// Returns the guest address of a corner, not its value. Each table row is three 16-bit indices, 6
// bytes in all, and an index must be below 8 because corners holds eight points.
u32 Corner(Env& g, u32 table, u32 corners, u32 triangle, u32 j) {
  return corners + 12 * u32{g.Load<u16>(table + 6 * triangle + 2 * j)};
}

// Both windings of the triangle against the cast.
bool CastHits(Env& g, u32 from, u32 direction, u32 t0, u32 t1, u32 t2, u32 reach) {
  // The reversed order is tried only when the first one misses. Both calls get the same reach
  // address, so the second sees whatever the first left there.
  return g.Call(sym::game::SegmentTriangleTest, from, direction, t0, t1, t2, reach) != 0 ||
         g.Call(sym::game::SegmentTriangleTest, from, direction, t2, t1, t0, reach) != 0;
}

// Clamps a margin whose shrinking would exceed the box along its axis; the clamp stays.
void ClampMargin(Env& g, Ref<f32> margin, u32 box, u32 axis) {
  // min minus max, so d is negative or zero for an ordered box. For a box 2 wide, d is -2.
  const f64 d = Round(g, f64{g.Load<f32>(box + 12 + 4 * axis)} - g.Load<f32>(box + 4 * axis));
  // Only a negative margin can pass this test. With a width of 2 and a fraction of 0.25, a margin
  // of -5 becomes -1.75, which leaves the shrunken box 0.25 wide instead of turning it inside out.
  if (-f64{margin} > std::fabs(d))
    margin = Store(g, -std::fabs(Round(g, g[kOverlayWidthFraction] + d)));
}

}  // namespace

// Returns 1 with the box in out, or 0 when out is null, the child is unknown or a lookup fails.
// The source depends on the child's target: an object handle, a level object or the box stored in
// the child. key only matters for children with the node flag.
u32 ChildGetBox(Env& g, Guest<ChildListOwner> self, u32 id, u32 out, u32 key) {
  if (out == 0) return 0;
  const u32 child = g.Call(sym::game::ChildListFindById, self.address, id);
  if (child == 0) return 0;
  const WorldRoot root = g[CurrentWorldRoot(g)];
  // A view onto the guest record rather than a copy: the assignments to the clock and margins
  // further down change the child itself.
  const ChildListNode e = g[Guest<ChildListNode>{child}];
  const u32 clock = root.time();
  // Served before the id and the object table are examined, so a box computed at clock 5 is still
  // returned at clock 5 if either would now be refused. At clock 6 it is computed again.
  if (!(e.box_clock() < clock) && e.node_flag() == 0) {
    CopyBytes(g, out, e.box(), kBoxBytes);
    return 1;
  }
  const u32 table = root.object_table().Get().address;
  if ((g[Guest<ChildListNode>{child}].id() >> 24) != kChildIdTop || table == 0) return 0;
  const u32 target = g[Guest<ChildListNode>{child}].target();
  const GuestFrame frame(g, self.address, kBoxBytes);
  const u32 local = frame.Local(kBoxBytes + 4, kBoxBytes);
  if (IsObjectHandle(g, self, target) != 0) {
    const u32 parameter = e.box_parameter();
    // Each command is issued twice. A node's box is written straight into local, while the other
    // command returns the address of a box, and the second call's result is the one used.
    if (e.node_flag() != 0) {
      g.Call(sym::game::HandleRefreshNode, table, target, key, local, parameter, 0u);
      g.Call(sym::game::HandleRefreshNode, table, target, key, local, parameter, 0u);
    } else {
      g.Call(sym::game::HandleUpdateTransform, table, target, parameter, kTransformFlags, 0u);
      const u32 box =
          g.Call(sym::game::HandleUpdateTransform, table, target, parameter, kTransformFlags, 0u);
      if (box == 0) return 0;
      // Copied so that the margins below are applied to the frame's box and not to the one the
      // handle command returned.
      CopyBytes(g, local, box, kBoxBytes);
    }
    // The clamps write back to the child, so they must come before the margins are read into the
    // array.
    ClampMargin(g, e.margin_z(), local, 2);
    ClampMargin(g, e.margin_x(), local, 0);
    ClampMargin(g, e.margin_y(), local, 1);
    const f64 k = g[kGridPitchMargin];
    const f32 margins[3] = {e.margin_x(), e.margin_y(), e.margin_z()};
    for (u32 a = 0; a < 3; ++a) {
      const f64 half = Round(g, margins[a] / k);
      // The margin is split over both sides: min moves down and max moves up. With a divisor of 2,
      // a margin of -1 turns 0..6 into 0.5..5.5.
      g.Store<f32>(local + 12 + 4 * a, Store(g, g.Load<f32>(local + 12 + 4 * a) - half));
      g.Store<f32>(local + 4 * a, Store(g, g.Load<f32>(local + 4 * a) + half));
    }
    // A failure here leaves before the cache is touched, so the child keeps its earlier box and
    // clock.
    if (g.Call(sym::game::BoxFromPoints, out, local, 2u) == 0) return 0;
  } else if (target >= kLevelFirst && target <= kLevelLast) {
    const u32 levels = root.level_objects().Get().address;
    if (levels == 0) return 0;
    CopyBytes(g, out, g.Call(sym::game::LevelObjectGetBounds, levels, local, target), kBoxBytes);
  } else if (target == kNoTarget) {
    CopyBytes(g, out, e.box(), kBoxBytes);
  }
  // Reached only after a box was obtained. Children with the node flag are left out, and so are
  // computed on every call.
  if (e.node_flag() == 0) {
    e.box_clock() = clock;
    CopyBytes(g, e.box(), out, kBoxBytes);
  }
  return 1;
}

// Gives 0 for an unknown child, 1 for a child without the node flag, and otherwise whatever the
// object table reports for the child's target.
u32 HandleFindChildAction(Env& g, Guest<ChildListOwner> self, u32 id) {
  const u32 child = g.Call(sym::game::ChildListFindById, self.address, id);
  if (child == 0) return 0;
  if (g[Guest<ChildListNode>{child}].node_flag() == 0) return 1;
  return g.Call(sym::game::HandleGetMember1, g[CurrentWorldRoot(g)].object_table().Get().address,
                u32{g[Guest<ChildListNode>{child}].target()});
}

// Tests the triangles of box a against box b. Without axes it is a box-triangle test; with axes,
// rays go out from the centre of b along four directions. The float is unnamed because it is used
// through its stack slot: after self, it is argument 5 counting from 0, hence ebp + 8 + 20.
u32 CollisionProbe(Env& g, Guest<ChildListOwner> self, u32 a, u32, u32 b, u32 axes, u32 normal,
                   f32) {
  if (a == 0 || b == 0) return 0;
  const GuestFrame frame(g, self.address, 128);
  const u32 corners = frame.Local(128, 96);
  const u32 centre = frame.Local(32, 12);
  const u32 direction = frame.Local(20, 12);
  // The contact tests may lower the reach in its own argument slot.
  const u32 reach = frame.Ebp() + 8 + 4 * 5;
  BuildCorners(g, a, corners);
  for (u32 i = 0; i < 3; ++i) {
    // The midpoint of max and min: 4,4,4 and 2,0,2 give 3,2,3.
    g.Store<f32>(centre + 4 * i,
                 Store(g, Round(g, f64{g.Load<f32>(b + 4 * i)} + g.Load<f32>(b + 12 + 4 * i)) *
                              g[kFloatHalf]));
  }
  // At, right, minus right, minus at.
  constexpr u32 kRows[] = {32, 0, 0, 32};
  // Pairs with the row offsets by index. Rows of 1,0,0 at byte 0 and 0,0,1 at byte 32 give 0,0,1,
  // then 1,0,0, then -1,0,0, then 0,0,-1.
  constexpr f32 kSigns[] = {1.0f, 1.0f, -1.0f, -1.0f};
  for (u32 t = 0; t < kTriangles; ++t) {
    const u32 t0 = Corner(g, kProbeTriangles, corners, t, 0);
    const u32 t1 = Corner(g, kProbeTriangles, corners, t, 1);
    const u32 t2 = Corner(g, kProbeTriangles, corners, t, 2);
    if (axes == 0) {
      if (g.Call(sym::game::TriangleBoxTest, b, t0, t1, t2) != 0) return 1;
      continue;
    }
    for (u32 d = 0; d < 4; ++d) {
      for (u32 i = 0; i < 3; ++i) {
        const f32 v = g.Load<f32>(axes + kRows[d] + 4 * i);
        g.Store<f32>(direction + 4 * i, kSigns[d] < 0 ? -v : v);
      }
      // The first hit in table order ends the probe, so the result is not necessarily the nearest
      // contact.
      if (!CastHits(g, centre, direction, t0, t1, t2, reach)) continue;
      if (normal != 0) {
        // Points against the ray, so a hit along -1,0,0 reports 1,0,0. The buffer is left alone
        // when there is no hit or no axes.
        for (u32 i = 0; i < 3; ++i) g.Store<f32>(normal + 4 * i, -g.Load<f32>(direction + 4 * i));
      }
      return 1;
    }
  }
  return 0;
}

u32 SegmentCrossesBox(Env& g, Guest<ChildListOwner> self, u32 box, u32 from, u32 to) {
  if (box == 0) return 0;
  const GuestFrame frame(g, self.address, 128);
  const u32 corners = frame.Local(128, 96);
  const u32 d = frame.Local(32, 12);
  const u32 t = frame.Local(16, 4);
  BuildCorners(g, box, corners);
  for (u32 i = 0; i < 3; ++i) {
    g.Store<f32>(d + 4 * i, Store(g, f64{g.Load<f32>(to + 4 * i)} - g.Load<f32>(from + 4 * i)));
  }
  // The direction is not normalised and the reach is its length: 3,4,0 gives 5. It lives in the
  // frame because the contact test takes its address, and it is not reset between triangles.
  g.Store<f32>(t, static_cast<f32>(g.Call(sym::game::Vec3Length, d)));
  for (u32 i = 0; i < kTriangles; ++i) {
    if (CastHits(g, from, d, Corner(g, kCrossingTriangles, corners, i, 0),
                 Corner(g, kCrossingTriangles, corners, i, 1),
                 Corner(g, kCrossingTriangles, corners, i, 2), t)) {
      return 1;
    }
  }
  return 0;
}

void SweepBoxAlongPath(Env& g, Guest<ChildListOwner> self, u32 id, u32 target_block) {
  // The caller passes the address of a block 48 bytes into the child, so stepping back gives the
  // record itself.
  const u32 child = target_block - 48;
  const ChildListNode owner_child = g[Guest<ChildListNode>{child}];
  if (owner_child.casting() != 1 || owner_child.has_mover() == 0 || owner_child.mover() == 0) {
    return;
  }
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const u32 paths = root.path_list().Get().address;
  const u32 path = g[Guest<ChildMover>{owner_child.mover()}].path_id();
  const f64 length = g.Call(sym::game::EntryGetFloats, paths, path);
  const f64 spacing = g[kPatchWeight5];
  // A path 10 long with a spacing of 2 gives five samples, at 0, 0.2, 0.4, 0.6 and 0.8; the end
  // point is not among them. A path too short for one step samples nothing.
  const s32 steps = static_cast<s32>(Ftol(Round(g, length / spacing)));
  // The locals lie end to end: each offset is the one before it less that local's size, as in 208
  // - 24 = 184. Changing one size moves all the later ones.
  const GuestFrame frame(g, self.address, 208);
  const u32 box = frame.Local(208, 24);
  const u32 point = frame.Local(184, 12);
  const u32 zero = frame.Local(172, 12);
  const u32 shift = frame.Local(160, 64);
  const u32 product = frame.Local(96, 64);
  const u32 moved = frame.Local(32, 28);
  for (s32 i = 0; i < steps; ++i) {
    const f32 t = Store(g, Round(g, spacing * i) / length);
    g.Call(sym::game::EntryOperationA, paths, path, t, point);
    ChildGetBox(g, self, id, box, 0);
    // Centre the box on the point as the movers do, then widen it.
    const f64 k = g[kGridPitchMargin];
    // x and z widen equally on both sides, while y has its own amounts below and above.
    const f64 below[3] = {spacing, g[kCameraFrameDeltaCap], spacing};
    const f64 above[3] = {spacing, g[kPatchWeight10], spacing};
    f64 low[3], high[3];
    for (u32 a = 0; a < 3; ++a) {
      const f64 max = g.Load<f32>(box + 4 * a);
      const f64 min = g.Load<f32>(box + 12 + 4 * a);
      const f64 centre = Round(g, Round(g, (max - min) / k) + min);
      const f64 d = Round(g, g.Load<f32>(point + 4 * a) - centre);
      // d carries the box's centre onto the path point. For a box of -1..1 and a point at y 1,
      // widened by 8 below and 3 above, y runs from -8 to 5.
      low[a] = Store(g, Round(g, min + d) - below[a]);
      high[a] = Store(g, Round(g, max + d) + above[a]);
    }
    for (u32 c = g.Call(sym::game::ChildListFirst, self.address); c != 0;
         c = g.Call(sym::game::ChildListNext, self.address, c)) {
      const ChildListNode n = g[Guest<ChildListNode>{c}];
      if (n.motion_flag() == 0 || n.target() != kNoTarget || n.motion_kind() != kMotionKeyed) {
        continue;
      }
      const ChildMotion motion = g[Guest<ChildMotion>{n.motion()}];
      if (motion.type() != kMotionTypeKeys) continue;
      // Two steps: the motion's data points at a block whose first word is the address of the
      // keys.
      const u32 keys = g.Load<u32>(motion.data());
      bool found = false;
      for (s32 j = 0; j < static_cast<s32>(u32{motion.count()}); ++j) {
        const u32 key = keys + ChildKey::kSize * static_cast<u32>(j);
        for (u32 a = 0; a < 3; ++a) g.Store<f32>(zero + 4 * a, 0.0f);
        g.Call(sym::game::MatrixTranslate, shift, zero, 0u);
        g.Call(sym::game::MatrixMultiply, product, shift, n.matrix());
        g.Call(sym::game::Vec3TransformPoints, moved, key + 64, 1u, product);
        bool inside = true;
        for (u32 a = 0; a < 3; ++a) {
          // The bounds are strict, so a point lying exactly on a face is outside.
          const f32 v = g.Load<f32>(moved + 4 * a);
          inside = inside && v > low[a] && v < high[a];
        }
        // A match does not leave the loop; the child's remaining keys are still transformed before
        // the sweep ends.
        found = found || inside;
      }
      if (found) return;
    }
  }
}

namespace {

// Registers the routines by name with self passed as thiscall; the tests call most of them through
// these names.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildGetBox),
    QV_SYMBOL_ROW(Thiscall, game::HandleFindChildAction),
    QV_SYMBOL_ROW(Thiscall, game::CollisionProbe),
    QV_SYMBOL_ROW(Thiscall, game::SegmentCrossesBox),
    QV_SYMBOL_ROW(Thiscall, game::SweepBoxAlongPath),
};

}  // namespace
}  // namespace qv::game
