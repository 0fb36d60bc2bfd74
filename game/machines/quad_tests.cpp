/*
 * Tells whether a point lies within a quad seen from above, how far it is over the quad's plane,
 * and which walkable child's quad holds it. A lookup goes from child id to list node, to the
 * element of its point table, to the four-sided outline in world space, and only then to the plain
 * geometry. Corners that need placing are written to scratch space in a guest frame, which the
 * calling function must keep open until the test is done. Where a part is missing, the height and
 * search functions answer with marker floats read from the image, so a result is not always a
 * distance.
 */
#include "game/machines/quad_tests.h"

#include <optional>

#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/level_geometry.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

// Equal in value to kNoPoint but used for a child's id or handle, whereas kNoPoint stands for an
// index in a table.
constexpr u32 kNoChild = 0xFFFFFFFF;
constexpr u32 kNoPoint = 0xFFFFFFFF;
constexpr u32 kWalkable = 1;
constexpr u32 kPointTable = 1;
// Starting distance of the searches; a quad at this distance or beyond is never taken.
constexpr f32 kFarAway = 10000.0f;
constexpr u32 kCornerBytes = ChildKey::kCorners * Vec3::kSize;

// The sub-kind-1 point table of an active walkable child, 0 for any other child.
u32 WalkableTable(const Env& g, u32 node) {
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  if (c.motion_flag() == 0 || c.motion_kind() != kWalkable || c.motion() == 0) return 0;
  const ChildMotion attr = g[Guest<ChildMotion>{c.motion()}];
  return attr.type() == kPointTable ? u32{c.motion()} : 0;
}

// Reads the current world root afresh on each call, so no list owner is kept from one lookup to
// the next.
u32 RootChildListOwner(const Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}

// What a lookup of a point answers when a part of it is missing: the child, its attribute
// record, or the point itself.
f32 MissingPointAnswer(const Env& g, u32 node) {
  // The order matters: the record can be read only once the node is known to exist. Whatever
  // remains, such as an index out of range or a table without its array, gets the third answer.
  if (node == 0) return g[kStateFloatNoRecord];
  if (g[Guest<ChildListNode>{node}].motion() == 0) return g[kStateFloatNotOne];
  return g[kStateFloatNoLink];
}

}  // namespace

// The word points into the record, kSnapshotFrom bytes past its start, so that offset is taken off
// again.
Guest<ActorRecord> MotionActor(const Env& g) {
  return {g.Load<u32>(kMotionActorPlus32) - ActorRecord::kSnapshotFrom};
}

u32 FindChildById(Env& g, u32 id) {
  return g.Call(sym::game::ChildListFindById, RootChildListOwner(g), id);
}

// Gives 0 for a missing record, array or element. An index of kNoPoint needs no test of its own,
// since it is never below the count. The table's type is not looked at here.
u32 ChildPointElement(const Env& g, u32 node, u32 index) {
  const u32 motion = g[Guest<ChildListNode>{node}].motion();
  if (motion == 0) return 0;
  const ChildMotion attr = g[Guest<ChildMotion>{motion}];
  if (index >= attr.count() || attr.data() == 0) return 0;
  const u32 array = g[Guest<ChildKeyBlock>{attr.data()}].keys();
  return array == 0 ? 0 : array + ChildKey::kSize * index;
}

// A child without a target has its corners used as stored, and scratch stays untouched. Otherwise
// they are transformed by the child's matrix into scratch, which must have room for kCornerBytes.
// Callers must use the returned address, not scratch.
u32 ChildCorners(Env& g, u32 node, u32 element, u32 scratch) {
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  const u32 corners = g[Guest<ChildKey>{element}].corners();
  if (c.target() == kNoChild) return corners;
  g.Call(sym::game::Vec3TransformPoints, scratch, corners, ChildKey::kCorners, c.matrix());
  return scratch;
}

// Counts the edges whose line passes beyond z at the point's x; an odd count means inside. For a
// square from 0 to 4 on both axes and the point (1, 2), the edge at z 4 flips the flag, the edge
// at z 0 does not, and the two edges along z are skipped, so the answer is 1. At z 5 nothing flips
// and it is 0.
u8 OutlineContains(const Env& g, u32 corners, f32 x, f32 z) {
  bool outside = true;
  const Real px = Load(g, x);
  for (u32 k = 0; k < ChildKey::kCorners; ++k) {
    const Vec3Value a = LoadVec3(g, Guest<Vec3>{corners + Vec3::kSize * k});
    const Vec3Value b =
        LoadVec3(g, Guest<Vec3>{corners + Vec3::kSize * ((k + 1) % ChildKey::kCorners)});
    // An edge whose x range does not hold x strictly never flips, whatever its line: so an
    // edge along z, whose run is 0, is passed over before its line divides by the run (the
    // image's order divides first, into an infinity or a NaN the test then drops).
    const f64 low = a.x.value() < b.x.value() ? a.x.value() : b.x.value();
    const f64 high = a.x.value() < b.x.value() ? b.x.value() : a.x.value();
    if (!(low < x && high > x)) continue;
    const Real run = b.x - a.x;
    // The edge as z = intercept + slope * x. From (1, 2) to (3, 6) the run is 2, the intercept (2
    // * 3 - 1 * 6) / 2 = 0 and the slope 2.
    const Real intercept = (a.z * b.x - a.x * b.z) / run;
    const Real slope = (b.z - a.z) / run;
    const Real line = intercept + slope * px;
    // Strict, so an edge passing exactly through the point does not flip.
    if (line.value() > z) outside = !outside;
  }
  return outside ? 0 : 1;
}

u8 PointInQuadXZ(Env& g, u32 corners, u32 point) {
  const Vec3 p = g[Guest<Vec3>{point}];
  return OutlineContains(g, corners, p.x(), p.z());
}

// Takes the plane through the first three corners, solves it for y at the point's x and z and
// subtracts that from the point's y. Over a level quad at y 2, a point at y 5 gives 3, and one
// below the plane gives a negative result. The winding does not matter, as the normal's sign
// cancels in the division, but the plane must not be vertical, since n.y is the divisor.
f32 HeightAbovePlane(Env& g, u32 corners, u32 point) {
  const Vec3Value c0 = LoadVec3(g, Guest<Vec3>{corners});
  const Vec3Value c1 = LoadVec3(g, Guest<Vec3>{corners + Vec3::kSize});
  const Vec3Value c2 = LoadVec3(g, Guest<Vec3>{corners + 2 * Vec3::kSize});
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{point});
  const Vec3Value n =
      Cross({c1.x - c0.x, c1.y - c0.y, c1.z - c0.z}, {c2.x - c0.x, c2.y - c0.y, c2.z - c0.z});
  const Real d = -Dot(n, c0);
  const Real plane_y = (-d - n.x * p.x - n.z * p.z) / n.y;
  return (p.y - plane_y).Single();
}

// The missing parts are answered before the frame is opened, so scratch exists only when there are
// corners to place.
f32 HeightAboveChildPoint(Env& g, Guest<ActorMotion> self, u32 id, u32 index, u32 point) {
  const u32 node = FindChildById(g, id);
  const u32 element = node == 0 ? 0 : ChildPointElement(g, node, index);
  if (element == 0) return MissingPointAnswer(g, node);
  GuestFrame frame(g, self.address, kCornerBytes);
  const u32 scratch = frame.Local(kCornerBytes + 4, kCornerBytes);
  return HeightAbovePlane(g, ChildCorners(g, node, element, scratch), point);
}

f32 ActorHeightAboveQuad(Env& g, Guest<ActorMotion> self) {
  const ActorRecord a = g[MotionActor(g)];
  const u32 node = FindChildById(g, a.id());
  const u32 element = node == 0 ? 0 : ChildPointElement(g, node, a.spot());
  if (element == 0) return MissingPointAnswer(g, node);
  // One frame holds the placed corners first and the lowered point right behind them.
  constexpr u32 kLocals = kCornerBytes + Vec3::kSize;
  GuestFrame frame(g, self.address, kLocals);
  const u32 scratch = frame.Local(kLocals + 4, kCornerBytes);
  const u32 lowered = scratch + kCornerBytes;
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{a.position().Address()});
  // Measures from a point kFloatOne below the actor's position; the record itself is not changed.
  StoreVec3(g, Guest<Vec3>{lowered}, {p.x, p.y - Load(g, g[kFloatOne]), p.z});
  return HeightAbovePlane(g, ChildCorners(g, node, element, scratch), lowered);
}

// The child and quad come from the actor's record, and the two unnamed arguments are not read. A
// missing child or quad counts as not being on it.
u8 ActorOnCurrentQuad(Env& g, Guest<ActorMotion> self, u32, u32, u32 point) {
  const ActorRecord a = g[MotionActor(g)];
  const u32 node = FindChildById(g, a.id());
  const u32 element = node == 0 ? 0 : ChildPointElement(g, node, a.spot());
  if (element == 0) return 0;
  GuestFrame frame(g, self.address, kCornerBytes);
  const u32 scratch = frame.Local(kCornerBytes + 4, kCornerBytes);
  return PointInQuadXZ(g, ChildCorners(g, node, element, scratch), point);
}

f32 NearestChildPointContaining(Env& g, Guest<ActorMotion> self, u32 node, u32 point,
                                u32 out_index) {
  // Stored before the first early return, so each marker answer below leaves the index at
  // kNoPoint.
  g.Store<u32>(out_index, kNoPoint);
  if (node == 0) return g[kStateFloatNoRecord];
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  if (c.motion_kind() != kWalkable) return g[kStateFloatNotOne];
  if (c.motion() == 0) return g[kStateFloatNoLink];
  const ChildMotion attr = g[Guest<ChildMotion>{c.motion()}];
  if (attr.type() != kPointTable) return g[kStateFloatLinkSet];
  constexpr u32 kLocals = kCornerBytes + Vec3::kSize;
  GuestFrame frame(g, self.address, kLocals);
  const u32 scratch = frame.Local(kLocals + 4, kCornerBytes);
  const u32 offset = scratch + kCornerBytes;
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{point});
  const u32 array = attr.data() == 0 ? 0 : u32{g[Guest<ChildKeyBlock>{attr.data()}].keys()};
  f32 best = kFarAway;
  // A table without its array holds no points.
  const u32 count = array == 0 ? 0 : u32{attr.count()};
  for (u32 i = 0; i < count; ++i) {
    const u32 element = array + ChildKey::kSize * i;
    const Vec3Value q = LoadVec3(g, Guest<Vec3>{g[Guest<ChildKey>{element}].point()});
    StoreVec3(g, Guest<Vec3>{offset}, {p.x - q.x, p.y - q.y, p.z - q.z});
    const f32 d = g.Call(sym::game::Vec3Length, offset);
    // The distance is tested first, so corners are placed only for a quad that could win. Equal
    // distances keep the earlier one.
    if (d < best && PointInQuadXZ(g, ChildCorners(g, node, element, scratch), point) == 1) {
      best = d;
      g.Store<u32>(out_index, i);
    }
  }
  // Nothing found leaves best at kFarAway. A quad that was found but lies past the limit gives the
  // same answer, yet its index stays in out_index.
  return best > g[kSequenceCutDelay] ? g[kQuadTooFar] : best;
}

namespace {

// Both outs -1, then each active walkable child with a point table in list order, with the
// distance to its nearest point containing `point` and that point's index (-1 for none),
// until `visit` answers true; false when the list is empty.
template <class Visit>
bool ForEachWalkable(Env& g, Guest<ActorMotion> self, u32 point, u32 out_id, u32 out_index,
                     Visit visit) {
  // The outs are reset before the list is looked at, so they hold -1 for an empty list as well.
  g.Store<u32>(out_id, kNoChild);
  g.Store<u32>(out_index, kNoPoint);
  const u32 owner = RootChildListOwner(g);
  u32 node = g.Call(sym::game::ChildListFirst, owner);
  if (node == 0) return false;
  // NearestChildPointContaining writes its index to a guest address, so the word needs a place in
  // a frame.
  GuestFrame frame(g, self.address, 4);
  const u32 index = frame.Local(8, 4);
  for (; node != 0; node = g.Call(sym::game::ChildListNext, owner, node)) {
    if (WalkableTable(g, node) == 0) continue;
    const f32 d = NearestChildPointContaining(g, self, node, point, index);
    if (visit(node, d, g.Load<u32>(index))) break;
  }
  return true;
}

}  // namespace

// Goes through the whole list, as the visitor never stops it, and keeps the nearest quad that the
// point is more than kQuadHeightThreshold above. The outs follow each improvement, so they may
// name a quad even when the final limit turns the answer into a marker.
f32 FindBestChildPointUnder(Env& g, Guest<ActorMotion> self, u32 point, u32 out_id, u32 out_index) {
  f32 best = kFarAway;
  const bool listed =
      ForEachWalkable(g, self, point, out_id, out_index, [&](u32 node, f32 d, u32 i) {
        if (i == kNoPoint) return false;
        const u32 id = g[Guest<ChildListNode>{node}].id();
        const f32 h = HeightAboveChildPoint(g, self, id, i, point);
        if (h > g[kQuadHeightThreshold] && d < best) {
          g.Store<u32>(out_id, id);
          g.Store<u32>(out_index, i);
          best = d;
        }
        return false;
      });
  if (!listed) return g[kStateFloatNoRecord];
  return best < g[kStateFloatLinkClear] ? best : g[kStateFloatNotOne];
}

// Takes the first child in list order whose distance lies strictly between the two limits, not the
// nearest one, and stops there.
f32 FindChildPointInRange(Env& g, Guest<ActorMotion> self, u32 point, u32 out_id, u32 out_index) {
  std::optional<f32> found;
  const bool listed =
      ForEachWalkable(g, self, point, out_id, out_index, [&](u32 node, f32 d, u32 i) {
        if (!(d > g[kPastAllSlots] && d < g[kCameraTurnDivisor])) return false;
        g.Store<u32>(out_id, u32{g[Guest<ChildListNode>{node}].id()});
        g.Store<u32>(out_index, i);
        found = d;
        return true;
      });
  if (!listed) return g[kStateFloatNoRecord];
  return found ? *found : g[kStateFloatNotOne];
}

// The pair is the child's id followed by the quad's index. With no child or no record the actor's
// own id is still stored, with kNoPoint behind it. Unlike the searches above, this one looks only
// at the actor's child and finds the quad through FindQuadUnderPoint with that child's matrix.
u8 FindActorChildPointUnder(Env& g, Guest<ActorMotion>, u32 point, u32 out_pair) {
  const Guest<ActorRecord> actor = MotionActor(g);
  const u32 id = g[actor].id();
  const u32 node = FindChildById(g, id);
  const u32 motion = node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
  if (motion == 0) {
    g.Store<u32>(out_pair, id);
    g.Store<u32>(out_pair + 4, kNoPoint);
    return 0;
  }
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  const ChildMotion attr = g[Guest<ChildMotion>{motion}];
  g.Store<u32>(out_pair, u32{c.id()});
  const Vec3 p = g[Guest<Vec3>{point}];
  const u32 array = attr.data() == 0 ? 0 : u32{g[Guest<ChildKeyBlock>{attr.data()}].keys()};
  // The actor's word kMotionActor in ecx.
  const u32 found = FindQuadUnderPoint(g, Guest<ActorRecord>{g.Load<u32>(kMotionActor)}, p.x(),
                                       p.y(), p.z(), array, attr.count(), c.matrix());
  g.Store<u32>(out_pair + 4, found);
  return found != kNoPoint ? 1 : 0;
}

namespace {

// The two plain geometry tests take no object and are cdecl; the others receive self in ecx.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PointInQuadXZ),
    QV_SYMBOL_ROW(Cdecl, game::HeightAbovePlane),
    QV_SYMBOL_ROW(Thiscall, game::HeightAboveChildPoint),
    QV_SYMBOL_ROW(Thiscall, game::ActorHeightAboveQuad),
    QV_SYMBOL_ROW(Thiscall, game::ActorOnCurrentQuad),
    QV_SYMBOL_ROW(Thiscall, game::NearestChildPointContaining),
    QV_SYMBOL_ROW(Thiscall, game::FindBestChildPointUnder),
    QV_SYMBOL_ROW(Thiscall, game::FindChildPointInRange),
    QV_SYMBOL_ROW(Thiscall, game::FindActorChildPointUnder),
};

}  // namespace
}  // namespace qv::game
