/*
 * Steps the controller's bouncers, one pass over the array per call. A moving bouncer is slowed,
 * accelerated and moved, tested against the focus, then reflected at the floor or left to fall
 * through a floor zone, and last its model is rolled and placed. The pass shares one focus centre
 * and one three-float guest local between all bouncers.
 */
#include "engine/core/image_data.h"
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/behaviour/image_data.h"
#include "game/common/guest_frame.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

using namespace group;

constexpr u32 kIdle = 0;
constexpr u32 kReady = 1;
constexpr u32 kMoving = 2;
constexpr f64 kDrag = 0.9983;
constexpr f32 kZoneFall = -0.02f;
constexpr f32 kBounceFall = -0.014f;
constexpr u32 kCueBounce = 0x2000017;
constexpr u32 kBounceVolume = 60;
constexpr u32 kVector = 12;

// The bounds of a floor zone in kGroupFloorZones.
enum ZoneBound : u32 { kXUpper, kXLower, kZUpper, kZLower };

f32 Scaled(Env& g, f32 v, f64 by) {
  return static_cast<f32>(Precise(g, f64{v} * by));
}

void Move(Env& g, Guest<GroupController> self, const GroupBouncer& b, const f32 (&centre)[3],
          u32 local) {
  const GroupController c = g[self];
  const auto v = b.velocity();
  const auto p = b.position();
  for (u32 k = 0; k < 3; ++k) v[k] = Scaled(g, v[k], kDrag);
  // Drag comes first, so this frame's acceleration is not scaled by it: a v.y of -1 with -0.02
  // gives -0.9983 - 0.02 = -1.0183.
  v[1] = Sum(g, v[1], f32{b.acceleration()});
  // Measured before the move, so the hit and the range test both use the position of the previous
  // step.
  const f64 dist = DistanceTo(g, p.Address(), centre, local);
  CatchFocus(g, self, dist);
  if (dist > f64{F32(g, kPatchWeight90)}) {
    b.state() = kIdle;
    SetInWorld(g, self, b.handle(), 0);
  }
  for (u32 k = 0; k < 3; ++k) p[k] = Sum(g, p[k], f32{v[k]});
  const f32 y = p[1];
  if (y < F32(g, kGroupBounceTop) && y > F32(g, kGroupPadHigh) &&
      f64{f32{b.acceleration()}} > F64(g, kGroupFall)) {
    // The zone test comes before the floor test, so a bouncer over a zone is not reflected and
    // keeps falling with the zone's acceleration.
    if (y < F32(g, kGroupZoneHeight) && GroupControllerPointInZones(g, self, p.Address()) == 1) {
      b.acceleration() = kZoneFall;
    } else if (y < F32(g, kGroupFloor)) {
      // Reflected about the up axis, component by component.
      const f64 dot =
          Precise(g, Precise(g, f64{f32{v[0]}} * 0.0 + f64{f32{v[1]}}) + f64{f32{v[2]}} * 0.0);
      // With v = (1, -2, 3) the dot is -2, so y becomes -2 + 4 = 2 while x and z stay.
      const f64 n[3] = {0.0, 1.0, 0.0};
      for (u32 k = 0; k < 3; ++k) {
        v[k] = static_cast<f32>(Precise(g, f64{f32{v[k]}} - Precise(g, 2.0 * dot * n[k])));
      }
      // A second move in the same frame: the reflected y undoes the sink just made, while x and z
      // advance twice.
      for (u32 k = 0; k < 3; ++k) p[k] = Sum(g, p[k], f32{v[k]});
      b.acceleration() = kBounceFall;
      g.Call(sym::game::PostSoundPosition, kCueBounce, p.Address(), kBounceVolume);
    }
  }
  // Rolled about the horizontal axis across the velocity.
  g.Store<f32>(local, v[2]);
  g.Store<f32>(local + 4, 0.0f);
  g.Store<f32>(local + 8, -f32{v[0]});
  const f64 length = g.Call(sym::game::Vec3Length, v.Address());
  // The roll grows with speed: length 0.5 and turn 4 give an angle of 2.
  const f32 angle = static_cast<f32>(Precise(g, length * static_cast<f64>(u32{b.turn()})));
  g.Call(sym::game::HandleRotateModel, u32{c.table()}, u32{b.handle()}, local, angle);
  SetModelPosition(g, self, b.handle(), p.Address());
}

}  // namespace

void GroupControllerStepBouncers(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  f32 centre[3];
  FocusCentre(g, centre);
  GuestFrame frame(g, self.address, kVector);
  const u32 local = frame.Local(4 + kVector, kVector);
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    const GroupBouncer b = GroupBouncerOf(g, self, i);
    const u32 state = b.state();
    if (state != kReady && state != kMoving) continue;
    if (c.cycle() == 2) {
      SetInWorld(g, self, b.handle(), 0);
      b.state() = kIdle;
      continue;
    }
    // A ready bouncer waits where it is.
    if (state == kMoving) Move(g, self, b, centre, local);
  }
}

u32 GroupControllerPointInZones(Env& g, Guest<GroupController>, u32 point) {
  const f64 x = g.Load<f32>(point);
  const f64 z = g.Load<f32>(point + 8);
  for (const auto& r : kGroupFloorZones) {
    // The table holds guest addresses of the bounds, not the bounds themselves. A point exactly on
    // an edge is outside, and height is not looked at.
    if (x < g.Load<f64>(r[kXUpper]) && x > g.Load<f64>(r[kXLower]) && z < g.Load<f64>(r[kZUpper]) &&
        z > g.Load<f64>(r[kZLower])) {
      return 1;
    }
  }
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepBouncers),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerPointInZones),
};

}  // namespace
}  // namespace qv::game
