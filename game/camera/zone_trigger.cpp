/*
 * Decides whether the camera's test point triggers a zone and walks the camera along the numbered
 * spots of the active sequence zone. The zone test first tries the current point and, for zones
 * that allow it, then samples the line from the previous point, so that a thin box is not jumped
 * over. The spot walk keeps its place in the controller between calls: an index that starts at 1
 * and a cached spot address, where 0 asks for a new lookup. Arithmetic goes through Load and
 * Single because the points at which values are rounded affect the results.
 */
#include "game/camera/zone_trigger.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "game/camera/camera_modes.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_track.h"
#include "game/camera/camera_zones.h"
#include "game/camera/frame_nudge.h"
#include "game/camera/zone_geometry.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

// The step of a jump: far past any orbit value.
constexpr f32 kJumpStep = 10000.0f;
constexpr u32 kZoneIdSpan = kLastZoneId - kFirstZoneId;

struct Point {
  f32 x, y, z;
};

bool InBox(Env& g, Guest<CameraController> self, const CameraZone& z, const Point& p) {
  return PointInBox(g, self, z.box(), z.matrix(), p.x, p.y, p.z) != 0;
}

f32 Distance(Env& g, Guest<CameraController> self, const Point& a, const Point& b) {
  return ControllerPointDistance(g, self, a.x, a.y, a.z, b.x, b.y, b.z);
}

Vec3Value Value(const Env& g, const Point& p) {
  return {Load(g, p.x), Load(g, p.y), Load(g, p.z)};
}

// The box's smaller extent across the ground plane, the width on a tie.
Real SmallerExtent(const Env& g, const CameraZone& z) {
  // The box stores its high corner first and the low corner right behind it. For corners (0.1, 5,
  // 5) and (-0.1, -1, -5) the extents are 0.2 and 10, so the result is 0.2; the height plays no
  // part.
  const Vec3 high = g[Guest<Vec3>{z.box()}];
  const Vec3 low = g[Guest<Vec3>{z.box() + Vec3::kSize}];
  const Real w = AbsoluteValue(g, Load(g, low.x()) - Load(g, high.x()));
  const Real h = AbsoluteValue(g, Load(g, low.z()) - Load(g, high.z()));
  return w.value() <= h.value() ? w : h;
}

// The frame's share of the spot's speed; a jump for no speed or no time.
f32 SpotStep(Env& g, f32 speed) {
  // Written as a negated comparison so that a NaN speed jumps too.
  if (!(speed > g[kFloatZero])) return kJumpStep;
  const Guest<WorldRoot> root = CurrentWorldRoot(g);
  // The unsigned difference stays right when the clock wraps between two frames.
  const u32 ticks = g[root].time() - g[root].previous_time();
  const Real t = Load(g, 0.0f).Constant(static_cast<f64>(u64{ticks}));
  if (!(t.value() < g[kCameraFrameDeltaCap])) {
    return (Load(g, speed) / Load(g, g[kCameraCappedDivisor])).Single();
  }
  // Without this the clock divisor below would be divided by 0. For 16 ticks and a speed of 0.7
  // the step is 0.7 * 16 / divisor.
  if (ticks == 0) return kJumpStep;
  return (Load(g, speed) / (Load(g, g[kClockDivisor]) / t)).Single();
}

bool Close(const Env& g, f32 value, f32 goal) {
  return AbsoluteValue(g, (Load(g, value) - Load(g, goal)).Single()) < g[kFrameReadTolerance];
}

// The spot numbered as the controller's spot number, looked at no further than the count.
u32 FindSpot(Env& g, const CameraZone& z, u32 number) {
  u32 spot = z.first_spot();
  for (u32 i = 0; i < z.spot_count() && spot != 0; ++i) {
    const CameraSpot s = g[Guest<CameraSpot>{spot}];
    if (s.number() == number) break;
    spot = s.next();
  }
  return spot;
}

}  // namespace

u32 CameraZoneTest(Env& g, Guest<CameraController> self, u32 zone) {
  if (zone == 0) return 0;
  const CameraController c = g[self];
  const CameraZone z = g[Guest<CameraZone>{zone}];
  Point a{c.test_point()[0], c.test_point()[1], c.test_point()[2]};
  Point b{c.previous_test_point()[0], c.previous_test_point()[1], c.previous_test_point()[2]};
  // Both points take their height from the tracked actor's box, so the sweep of such a zone runs
  // level.
  if (z.kind() == kSpotZoneKind) {
    a.y = g[CurrentActor(g)].box()[4];
    b.y = a.y;
  }
  if (InBox(g, self, z, a)) return 1;
  // Only a zone that swaps its values and has no action on leaving is swept; for others a point
  // outside is the final answer.
  if (z.on_leave() != 0 || z.swap() == 0) return 0;
  f32 d = Distance(g, self, a, b);
  const Real m = SmallerExtent(g, z);
  // A move shorter than the box's smaller extent is not sampled, and neither is one longer than
  // the limit below. A wall 0.2 thick needs a move of at least 0.2.
  if (d < m.value()) return 0;
  if (d > g[kCameraTurnDivisor]) return 0;
  const Real s = m / Load(g, g[kGridPitchMargin]);
  // A box without width or depth gives no step, which would never end the walk: no crossing.
  if (!(s.value() > g[kFloatZero])) return 0;
  Point p = b;
  // A move that began inside is a departure and not a crossing.
  if (InBox(g, self, z, p)) return 0;
  GuestFrame locals(g, self.address, Vec3::kSize);
  const Guest<Vec3> dir{locals.Local(Vec3::kSize + 4, Vec3::kSize)};
  // The walk goes from the previous point towards the current one, taking the direction anew from
  // each rounded sample. It stops once no more than one step is left, as the current point has
  // already been tested.
  while (d > s.value()) {
    UnitDirection(g, dir, Value(g, p), Value(g, a));
    const Vec3 u = g[dir];
    const Point next{(Load(g, p.x) + Load(g, u.x()) * s).Single(),
                     (Load(g, p.y) + Load(g, u.y()) * s).Single(),
                     (Load(g, p.z) + Load(g, u.z()) * s).Single()};
    // A step too small to move the sample would not end the walk either.
    if (next.x == p.x && next.y == p.y && next.z == p.z) return 0;
    p = next;
    if (InBox(g, self, z, p)) {
      if (z.started() != 0) z.started() = 0;
      return 1;
    }
    d = Distance(g, self, p, a);
  }
  return 0;
}

u8 CameraSpotPathStep(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  if (c.sequence_zone() == 0) {
    c.spot_cache() = 0;
    c.spot_index() = 1;
    return 0;
  }
  const CameraZone z = g[Guest<CameraZone>{c.sequence_zone()}];
  if (c.spot_cache() == 0) {
    // Spots are numbered from 1, so an index equal to the count is still valid. With three spots
    // the walk ends at index 4, and the next call begins at spot 1.
    if (c.spot_index() > z.spot_count()) {
      c.spot_index() = 1;
      c.spot_cache() = 0;
      return 2;
    }
    c.spot_cache() = FindSpot(g, z, c.spot_index());
    // A missing number leaves the camera alone and the cache at 0, so the lookup is repeated on
    // the next call.
    if (c.spot_cache() == 0) return 1;
  }
  const CameraSpot s = g[Guest<CameraSpot>{c.spot_cache()}];
  constexpr u32 kLocals = CameraFrame::kSize + Vec3::kSize;
  GuestFrame locals(g, self.address, kLocals);
  const u32 buffer = locals.Local(kLocals + 4, kLocals);
  const Guest<Vec3> dir{buffer + CameraFrame::kSize};
  g.Call(sym::game::CameraGetFrame, self.address, buffer);
  const CameraFrame f = g[Guest<CameraFrame>{buffer}];
  const f32 k = SpotStep(g, s.speed());
  const f32 yaw = MoveToward(g, f.yaw(), s.yaw(), k);
  const f32 pitch = MoveToward(g, f.pitch(), s.pitch(), k);
  const f32 distance = MoveToward(g, f.distance(), s.distance(), k);
  const Vec3 goal = g[s.look_at()];
  const Point target{goal.x(), goal.y(), goal.z()};
  Point look{f.look_x(), f.look_y(), f.look_z()};
  const f32 d = Distance(g, self, target, look);
  // The look-at point eases only for a small step and a distant target. A jump step, as given for
  // a speed of 0, goes straight to the spot.
  if (k < g[kStateFloatLinkClear] && d >= g[kTargetWindowHalfWidth]) {
    UnitDirection(g, dir, Value(g, look), Value(g, target));
    Real share = Load(g, d) / Load(g, g[kSpotEaseDivisor]);
    if (share.value() > g[kPatchWeight5]) share = Load(g, g[kPatchWeight5]);
    const Vec3Value moved = Value(g, look) + LoadVec3(g, dir) * share;
    look = {moved.x.Single(), moved.y.Single(), moved.z.Single()};
  } else {
    look = target;
  }
  NudgeCamera(g, self.address, Guest<CameraFrame>{buffer}, yaw, pitch, distance);
  g.Call(sym::game::CameraStep, self.address, look.x, look.y, look.z);
  // Arrival is judged by the values just handed to the camera, without reading its frame back. All
  // six must be close before the index moves on.
  if (Close(g, yaw, s.yaw()) && Close(g, pitch, s.pitch()) && Close(g, distance, s.distance()) &&
      Close(g, look.x, target.x) && Close(g, look.y, target.y) && Close(g, look.z, target.z)) {
    c.spot_cache() = 0;
    c.spot_index() = c.spot_index() + 1;
  }
  return 1;
}

u32 FindCameraZone(Env& g, Guest<CameraController> self, u32 id) {
  // One unsigned comparison checks both ends of the range: an id of kFirstZoneId - 1 wraps to
  // 0xFFFFFFFF and fails as well.
  if (id - kFirstZoneId > kZoneIdSpan) return 0;
  for (u32 zone = g[self].first_zone(); zone != 0;) {
    const CameraZone z = g[Guest<CameraZone>{zone}];
    if (z.id() == id) return zone + kZoneBodyOffset;
    zone = z.next();
  }
  return 0;
}

u32 SetCameraZoneMode5Flag(Env& g, Guest<CameraController> self, u32 id, u32 flag) {
  // The flag is inverted and only its low byte counts: 0x100 stores 1 and 0x101 stores 0. The
  // value is returned even when no zone has the id.
  const u32 value = (flag & 0xFF) == 0 ? 1 : 0;
  const u32 body = FindCameraZone(g, self, id);
  if (body != 0) g[Guest<CameraZone>{body - kZoneBodyOffset}].shake() = value;
  return value;
}

u32 SetSelectionWordThunk(Env& g, Guest<CameraController>, u32 value) {
  return g.Call(sym::game::SetSelectionWord, value);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CameraZoneTest),
    QV_SYMBOL_ROW(Thiscall, game::CameraSpotPathStep),
    QV_SYMBOL_ROW(Thiscall, game::FindCameraZone),
    QV_SYMBOL_ROW(Thiscall, game::SetCameraZoneMode5Flag),
    QV_SYMBOL_ROW(Thiscall, game::SetSelectionWordThunk),
};

}  // namespace
}  // namespace qv::game
