/*
 * Answers geometric questions about the level for the actor logic: which quad lies under a point,
 * whether a position is inside a box and whether an obstacle crosses a straight path. Points and
 * boxes handed to guest calls are first written to a guest frame, because those calls take
 * addresses. The functions keep no state between calls.
 */
#include "game/machines/level_geometry.h"

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kNotFound = 0xFFFFFFFF;
constexpr u32 kNoObject = 0xFFFFFFFF;
// Has to exceed any centre distance the window lets through, which is at most the window times the
// square root of 2; otherwise a quad could be found without best_index being set.
constexpr f32 kNoQuadYet = 999.0f;
constexpr u32 kObstacle = 3;
// How far above the feet the way is tested.
constexpr f32 kSegmentLift = 7.0f;
constexpr u32 kCornerBytes = ChildKey::kCorners * Vec3::kSize;
constexpr u32 kBoxBytes = 24;

}  // namespace

u32 FindQuadUnderPoint(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z, u32 array, u32 count,
                       u32 matrix) {
  (void)y;
  // The image's loop examines element 0 before testing the count, so count 0 would walk
  // until the index wraps: no element is examined then.
  if (array == 0 || count == 0) return kNotFound;
  constexpr u32 kLocals = kCornerBytes + Vec3::kSize;
  GuestFrame frame(g, self.address, kLocals);
  const u32 corners = frame.Local(kLocals + 4, kCornerBytes);
  const u32 centre = corners + kCornerBytes;
  const f64 window = g[kEntryHighY];
  const Real px = Load(g, x);
  const Real pz = Load(g, z);
  f32 best = kNoQuadYet;
  u32 best_index = 0;
  bool found = false;
  for (u32 i = 0; i < count; ++i) {
    const ChildKey e = g[Guest<ChildKey>{array + ChildKey::kSize * i}];
    g.Call(sym::game::Vec3TransformPoints, centre, e.point(), 1u, matrix);
    const Vec3Value c = LoadVec3(g, Guest<Vec3>{centre});
    // Skips a quad whose centre is beyond the window on either axis, even if its outline would
    // contain the point, and saves transforming its corners. The negated form also skips a NaN.
    if (!(Abs(px - c.x).value() <= window) || !(Abs(pz - c.z).value() <= window)) continue;
    g.Call(sym::game::Vec3TransformPoints, corners, e.corners(), ChildKey::kCorners, matrix);
    if (OutlineContains(g, corners, x, z) == 0) continue;
    const Real dx = c.x - px;
    const Real dz = c.z - pz;
    const Real distance = Sqrt(dx * dx + dz * dz);
    found = true;
    // Where quads overlap, the nearest centre wins: with centres 5 and 2 away, the second is
    // taken. The strict comparison keeps the earlier quad on a tie.
    if (distance.value() < best) {
      best = distance.Single();
      best_index = i;
    }
  }
  // Index 0 is a valid answer, so a separate flag tells it from finding nothing.
  return found ? best_index : kNotFound;
}

u32 PointInBox1390E(Env& g, u32 box, u32 matrix) {
  // The high corner comes first in a box and the low one 12 bytes later; swapped corners would
  // reject ordinary points. Faces count as inside.
  const Vec3 high = g[Guest<Vec3>{box}];
  const Vec3 low = g[Guest<Vec3>{box + Vec3::kSize}];
  const Vec3 p = g[Guest<Vec3>{matrix + Matrix::kPosition}];
  // Each test fails only on an ordered comparison, so a NaN passes as on the x87.
  if (p.x() > high.x() || p.x() < low.x()) return 0;
  if (p.y() > high.y() || p.y() < low.y()) return 0;
  if (p.z() > high.z() || p.z() < low.z()) return 0;
  return 1;
}

u32 ActorPathBlocked(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z) {
  const ActorRecord a = g[self];
  constexpr u32 kLocals = 3 * Vec3::kSize + kBoxBytes;
  GuestFrame frame(g, self.address, kLocals);
  const u32 start = frame.Local(kLocals + 4, Vec3::kSize);
  const u32 end = start + Vec3::kSize;
  const u32 offset = end + Vec3::kSize;
  const u32 box = offset + Vec3::kSize;
  const Vec3Value from = LoadVec3(g, Guest<Vec3>{a.position().Address()});
  const Real lift = Load(g, kSegmentLift);
  // Both ends are raised alike, so the slope is kept: feet at height 1 and a target at height 2
  // give a segment from 8 to 9.
  StoreVec3(g, Guest<Vec3>{start}, {from.x, from.y + lift, from.z});
  StoreVec3(g, Guest<Vec3>{end}, {Load(g, x), Load(g, y) + lift, Load(g, z)});
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  bool blocked = false;
  for (u32 node = g.Call(sym::game::ChildListFirst, owner); node != 0;
       node = g.Call(sym::game::ChildListNext, owner, node)) {
    const ChildListNode c = g[Guest<ChildListNode>{node}];
    if (c.motion_flag() == 0 || c.motion_kind() != kObstacle) continue;
    const Vec3Value centre = [&]() -> Vec3Value {
      if (c.target() != kNoObject) return LoadVec3(g, Guest<Vec3>{c.position().Address()});
      const Vec3Value high = LoadVec3(g, Guest<Vec3>{c.box()});
      const Vec3Value low = LoadVec3(g, Guest<Vec3>{c.box() + Vec3::kSize});
      // The divisor is 2, which makes this the middle of the box: corners at 310 and 290 give 300.
      const Real divisor = Load(g, g[kGridPitchMargin]);
      return {(high.x + low.x) / divisor, (high.y + low.y) / divisor, (high.z + low.z) / divisor};
    }();
    StoreVec3(g, Guest<Vec3>{offset}, {from.x - centre.x, from.y - centre.y, from.z - centre.z});
    const f32 distance = g.Call(sym::game::Vec3Length, offset);
    // The distance runs from the actor's unraised position to the obstacle's centre, not to the
    // path. An obstacle close to the target but too far from the actor is therefore passed over;
    // one exactly at the limit is still tested.
    if (distance > g[kPvsPercentScale]) continue;
    const u32 id = c.id();
    const u32 boxes = g.Call(sym::game::HandleFindChildAction, owner, id);
    for (u32 b = 0; b < boxes; ++b) {
      g.Call(sym::game::ChildGetBox, owner, id, box, b);
      // A hit does not end the walk: the remaining boxes and obstacles are still queried, so the
      // guest calls made do not depend on the answer.
      if (g.Call(sym::game::SegmentCrossesBox, owner, box, start, end) != 0) blocked = true;
    }
  }
  return blocked ? 1 : 0;
}

s32 AbsInt(Env&, s32 value) {
  // Negating as unsigned avoids signed overflow. The most negative value has no positive
  // counterpart and comes back unchanged, so callers can still receive a negative result.
  return value < 0 ? static_cast<s32>(0u - static_cast<u32>(value)) : value;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::FindQuadUnderPoint),
    QV_SYMBOL_ROW(Stdcall, game::PointInBox1390E),
    QV_SYMBOL_ROW(Thiscall, game::ActorPathBlocked),
    QV_SYMBOL_ROW(Cdecl, game::AbsInt),
};

}  // namespace
}  // namespace qv::game
