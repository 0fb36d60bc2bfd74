/*
 * Runs the controller's main state machine, one state per call. GroupControllerRunStates turns the
 * main objects along the line from the anchor to the current actor, works out the frame scale and
 * lets Act choose the state's function. Timed states measure from the last Stamp, and many show
 * one main object until its animation ends or a limit passes, then return through BackToRest to
 * state 1. There Rest rolls for what follows, and GroupControllerRelease picks among states 3 to
 * 7. The cycle in group_slots.cpp enters 8, 12 and 15 from outside and watches for 9 and 11, so
 * those numbers are shared by both.
 */
#include "game/behaviour/facing.h"
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

using namespace group;

constexpr u32 kChime = 0x2000015;
constexpr u32 kChimeValue = 50;
constexpr u32 kRestObject = 7;
constexpr u32 kVector = 12;
constexpr u32 kSpinAtRandom = 0x100;

// The machine's view of one call: the controller, and locals for a direction, a target
// and a scale.
struct States {
  Env& g;
  Guest<GroupController> self;
  GroupController c;
  // v and scale are guest addresses inside the frame of GroupControllerRunStates, so a States must
  // not outlive that call.
  u32 v;
  u32 scale;

  // The unsigned difference stays right when the clock wraps: a stamp of 0xFFFFFFFB and a clock of
  // 5 give 10.
  u32 Elapsed() const { return Clock(g) - c.state_time(); }
  void Stamp() const { c.state_time() = Clock(g); }
  u32 M(u32 k) const { return Main(g, self, k); }
  void Show(u32 k) const { SetInWorld(g, self, M(k), 1); }
  void Hide(u32 k) const { SetInWorld(g, self, M(k), 0); }
  void Rewind(u32 k) const { StopAnimation(g, self, M(k)); }
  bool Ended(u32 k) const { return FlagSet(g, self, M(k)); }
  void Chime() const {
    const u32 at = GetPosition(g, self, M(0));
    // Without main object 0 there is nowhere to place the chime.
    if (at != 0) g.Call(sym::game::PostSoundPosition, kChime, at, kChimeValue);
  }
  // The new stamp matters as much as the state, since Rest measures its own time limit from it.
  void BackToRest(u32 k) const {
    Hide(k);
    Show(kRestObject);
    c.state() = 1;
    Stamp();
    Chime();
  }
  void ResetLevelObject(u32 j, u32 running) const {
    const u32 node = c.level_objects()[j];
    // The transform is read from the anchor's own position, so a caller that wants another height
    // has to change the anchor first and restore it afterwards.
    g.Call(sym::game::LevelObjectSetTransform, u32{c.level_manager()}, node,
           c.anchor_position().Address());
    g.Call(sym::game::SimBodyClearThunk, node);
    g.Call(sym::game::SimBodyClearIfRunningThunk, node, running);
  }
  void ScaleRest(f32 value) const {
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(scale + 4 * k, value);
    g.Call(sym::game::HandleSetScale, Table(g, self), M(kRestObject), scale);
  }
  // Gates a throw on the progress of main object k's animation, so the bouncer leaves at a set
  // point of the movement and not at its start.
  bool ExtentAbove(u32 k, Guest<f32> limit) const {
    const f64 extent = g.Call(sym::game::HandleGetAnimationTime, Table(g, self), M(k));
    return extent > f64{F32(g, limit)};
  }
  // Bouncer n sent from its position toward the focus record, raised, and moved by the
  // offset.
  void LaunchBouncer(u32 n, f64 off_x, f64 off_z) const {
    const GroupBouncer b = GroupBouncerOf(g, self, n);
    const ActorRecord focus = g[CurrentActor(g)];
    const f64 target[3] = {
        Precise(g, f64{f32{focus.position()[0]}} + off_x),
        Precise(g, f64{f32{focus.position()[1]}} + F64(g, kStagePieceNear)),
        Precise(g, f64{f32{focus.position()[2]}} + off_z),
    };
    for (u32 k = 0; k < 3; ++k) {
      // The difference is only a direction at this point: it is normalised in place and then
      // multiplied by the launch speed and the current frame scale.
      b.velocity()[k] = static_cast<f32>(Precise(g, target[k] - f64{f32{b.position()[k]}}));
    }
    g.Call(sym::game::Vec3Normalize, b.velocity().Address(), b.velocity().Address());
    const f64 speed = Precise(g, f64{f32{c.frame_scale()}} * f64{F32(g, kGroupLaunchSpeed)});
    for (u32 k = 0; k < 3; ++k) {
      b.velocity()[k] = static_cast<f32>(Precise(g, speed * f64{f32{b.velocity()[k]}}));
    }
    b.acceleration() = 0.0f;
    // The turn lies between 3 and 22. State 2 makes Ready false, which keeps the same bouncer from
    // being thrown again on the next call.
    b.turn() = NextRandom(g) % 20 + 3;
    b.state() = 2;
  }
  bool Ready(u32 n) const { return GroupBouncerOf(g, self, n).state() == 1; }
  // elapsed / T, at the machine's precision.
  f64 Ramp() const { return Precise(g, static_cast<f64>(Elapsed()) / f64{F32(g, kGroupRampTime)}); }
};

void Rest(const States& s) {
  const GroupController& c = s.c;
  if (s.Ended(kRestObject)) {
    const u32 r = NextRandom(s.g) % 100;
    // Out of 100 rolls, 0 to 2 play object 2. At level 0, 3 to 79 release and 80 to 99 just stamp
    // and rest again; each level takes 5 off the upper bound.
    if (r <= 2) {
      s.Hide(kRestObject);
      s.Show(2);
      s.Rewind(2);
      c.state() = 2;
    } else if (r < 80 - 5 * static_cast<u32>(s32{c.escalation()})) {
      s.Hide(kRestObject);
      GroupControllerRelease(s.g, s.self);
    }
    s.Stamp();
    return;
  }
  // Reached when the animation has not ended. After more than 1400 since the stamp, every main
  // object is refreshed and hidden, and the rest object alone is shown again.
  if (s.Elapsed() < 1401) return;
  s.g.Call(sym::game::HandleRefreshInWorld, Table(s.g, s.self), s.M(kRestObject), 0u);
  for (u32 k = 0; k < GroupController::kMains; ++k) {
    s.g.Call(sym::game::HandleRefreshInWorld, Table(s.g, s.self), s.M(k), 0u);
    s.Hide(k);
  }
  s.Show(kRestObject);
  s.Stamp();
}

void Single(const States& s) {
  if (s.Ready(s.c.launch_first())) {
    // Launch is called on every step until the animation passes the extent; LaunchBouncer then
    // ends the Ready state. The end of object 8 or the time limit leads back to rest even if
    // nothing was thrown.
    s.g.Call(sym::game::GroupControllerLaunch, s.self.address, 1u);
    if (s.ExtentAbove(8, kGroupExtentSingle)) s.LaunchBouncer(s.c.launch_first(), 0.0, 0.0);
  }
  if (s.Ended(8) || s.Elapsed() > 2800) s.BackToRest(8);
}

void Pair(const States& s) {
  const GroupController& c = s.c;
  if (s.Ready(c.launch_first()) && s.Ready(c.launch_second())) {
    s.g.Call(sym::game::GroupControllerLaunch, s.self.address, 5u);
    if (s.ExtentAbove(12, kGroupExtentPair)) {
      s.LaunchBouncer(c.launch_first(), 0.0, 0.0);
      // Each draw gives -3 to 2, so the second target is shifted by -30 to 20 on an axis. Two
      // zeros would send both bouncers to the same spot, so dx becomes 1, a shift of 10. The first
      // bouncer's turn is drawn before these, an order scripted rolls depend on.
      s32 dx = static_cast<s32>(NextRandom(s.g) % 6) - 3;
      const s32 dz = static_cast<s32>(NextRandom(s.g) % 6) - 3;
      if (dx == 0 && dz == 0) dx = 1;
      s.LaunchBouncer(c.launch_second(), 10.0 * dx, 10.0 * dz);
    }
  }
  if (s.Ended(12) || s.Elapsed() > 3200) s.BackToRest(12);
}

void Carry(const States& s, u32 selector, u32 k, u32 limit) {
  s.g.Call(sym::game::GroupControllerLaunch, s.self.address, selector);
  if (s.Ended(k) || s.Elapsed() > limit) {
    // Selector 2 is the one that involves a runner; the marked one is set going as the carry ends.
    if (selector == 2) GroupRunnerOf(s.g, s.self, s.c.marked_runner()).state() = 2;
    s.BackToRest(k);
  }
}

void PlaceLevelObjects(const States& s) {
  for (u32 k = 0; k < GroupController::kMains; ++k) s.Hide(k);
  s.Rewind(5);
  s.Rewind(1);
  // There is no stamp here, so Blink starts with the time of the state before and stamps by itself
  // once that is over 300.
  s.c.state() = 9;
  // The first level object is placed above the anchor, the second at it.
  const auto shift = [&](f64 by) {
    const f32 y = s.c.anchor_position()[1];
    s.c.anchor_position()[1] = static_cast<f32>(Precise(s.g, f64{y} + by));
  };
  const f64 above = F32(s.g, kPatchWeight25);
  shift(above);
  s.ResetLevelObject(0, 1);
  shift(-above);
  s.ResetLevelObject(1, 1);
}

void Blink(const States& s) {
  const u32 elapsed = s.Elapsed();
  if (elapsed >= 301) {
    s.Stamp();
    return;
  }
  // A period shows object 5 up to 200 and object 1 from 201 to 300. At 250, on is 0 and the
  // flipped bit shows object 1. The step that stamps leaves both as they were.
  const u32 on = elapsed < 201 ? 1 : 0;
  SetInWorld(s.g, s.self, s.M(5), on);
  SetInWorld(s.g, s.self, s.M(1), on ^ 1);
}

void Restored(const States& s) {
  s.Hide(5);
  s.Hide(1);
  s.Show(kRestObject);
  s.Show(4);
  s.c.state() = 13;
  s.Stamp();
  s.ResetLevelObject(2, 0);
  for (u32 k = 0; k < GroupController::kMains; ++k) {
    if (k != 1 && k != 3) VisitParts(s.g, s.self, s.M(k));
  }
}

void Shrink(const States& s) {
  if (s.Elapsed() >= 5001) {
    s.c.state() = 10;
    return;
  }
  f64 l = Precise(s.g, f64{F32(s.g, kFloatOne)} - s.Ramp());
  // The floor keeps the scale from reaching zero or going negative, because the ramp passes 1 long
  // before the state ends at 5001.
  if (l < F64(s.g, kAssemblyFlightGrowth)) l = 0.01;
  s.ScaleRest(static_cast<f32>(l));
}

// The rising ramp: at full size the next object plays.
void Grow(const States& s, u32 shown, u32 next_state) {
  f64 l = s.Ramp();
  // A ramp exactly at the limit still counts as growing. Past it the scale is set to 1, so the
  // rest object is left at full size although it has just been hidden.
  if (l > F64(s.g, kGroupGrowLimit)) {
    l = 1.0;
    s.Hide(4);
    s.Hide(kRestObject);
    s.Show(shown);
    s.Rewind(shown);
    s.Stamp();
    s.c.state() = next_state;
    if (next_state == 21) {
      for (u32 i = 0; i < GroupController::kSlots; ++i) {
        GroupSpinnerOf(s.g, s.self, i).flags() = kSpinAtRandom;
      }
    }
  }
  s.ScaleRest(static_cast<f32>(l));
}

void Finale(const States& s) {
  s.Hide(5);
  s.Hide(1);
  s.Show(3);
  s.Rewind(3);
  s.c.state() = 16;
  s.Stamp();
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    const GroupRunner runner = GroupRunnerOf(s.g, s.self, i);
    runner.state() = 0;
    SetInWorld(s.g, s.self, runner.handle(), 0);
  }
}

void Closing(const States& s) {
  if (s.Elapsed() > 8000) {
    for (u32 i = 0; i < GroupController::kSlots; ++i) {
      GroupSpinnerOf(s.g, s.self, i).flags() = 0;
      // 2 is the descending state of the lifts in group_slots.cpp.
      GroupLiftOf(s.g, s.self, i).state() = 2;
    }
  }
  if (s.Ended(6)) {
    s.c.state() = 22;
    s.Show(kRestObject);
    s.Hide(6);
  }
}

void Act(const States& s) {
  const GroupController& c = s.c;
  switch (u32{c.state()}) {
    case 1:
      return Rest(s);
    case 2:
      if (s.Ended(2) || s.Elapsed() > 2100) s.BackToRest(2);
      return;
    case 3:
      return Single(s);
    case 4:
      return Carry(s, 2, 9, 2300);
    case 5:
      return Carry(s, 3, 11, 2800);
    case 6:
      return Carry(s, 4, 10, 2800);
    case 7:
      return Pair(s);
    case 8:
      return PlaceLevelObjects(s);
    case 9:
      return Blink(s);
    case 10:
      return Restored(s);
    case 11:
      return Shrink(s);
    // This single step restarts the timer and resets level object 2 before Shrink takes over. Hold
    // sees state 11 from then on and lowers the lifts.
    case 12:
      c.state() = 11;
      s.Stamp();
      s.ResetLevelObject(2, 0);
      return;
    case 13:
      return Grow(s, 0, 14);
    case 14:
      if (s.Ended(0) || s.Elapsed() > 4800) s.BackToRest(0);
      return;
    case 15:
      return Finale(s);
    case 16:
      if (s.Ended(3)) {
        s.Hide(3);
        s.Show(4);
        s.Rewind(4);
      }
      return;
    case 17:
      s.ResetLevelObject(2, 0);
      s.Show(4);
      s.Rewind(4);
      s.Stamp();
      c.state() = 19;
      return;
    case 19:
      // Both conditions are needed. The rest object is scaled to 0.1 before it is shown, so it
      // does not appear at full size, and the stamp starts the ramp of state 20.
      if (s.Elapsed() >= 1101 && s.Ended(4)) {
        s.ScaleRest(0.1f);
        s.Show(kRestObject);
        c.state() = 20;
        s.Stamp();
        s.ResetLevelObject(2, 0);
      }
      return;
    case 20:
      return Grow(s, 6, 21);
    case 21:
      return Closing(s);
    default:
      // 0 idle, 18 held by the stage machine, 22 finished.
      return;
  }
}

}  // namespace

void GroupControllerRunStates(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  GuestFrame frame(g, self.address, 2 * kVector);
  const States s{g, self, c, frame.Local(4 + kVector, kVector),
                 frame.Local(4 + 2 * kVector, kVector)};
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(s.v + 4 * k, static_cast<f32>(Precise(g, f64{f32{focus.position()[k]}} -
                                                              f64{f32{c.anchor_position()[k]}})));
  }
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 frame_ms = w.time() - w.previous_time();
  // The frame scale has to be set before Act, because a bouncer launched in this call takes its
  // speed from it.
  const f64 scaled = Precise(g, f64{F32(g, kCameraFrameDeltaCap)} * static_cast<f64>(frame_ms));
  c.frame_scale() = static_cast<f32>(Precise(g, scaled / f64{F32(g, kClockDivisor)}));
  // In state 0 the objects keep their direction; in any other state, even one Act ignores, they
  // are turned.
  if (c.state() != 0) {
    for (u32 k = 0; k < GroupController::kMains; ++k) {
      const u32 m = GetMatrix(g, self, Main(g, self, k));
      // A main object the level lacks is not turned.
      if (m != 0) FaceDirection(g, m, s.v);
    }
  }
  Act(s);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerRunStates),
};

}  // namespace
}  // namespace qv::game
