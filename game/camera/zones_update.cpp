/*
 * Compares, for each zone in the controller's list, whether the test point is inside with the
 * zone's started flag, and runs the zone's enter or leave action when the two differ. An approach
 * is the one action that lasts over several updates here: its start is recorded in the controller
 * and in a few guest statics, and later updates advance it before any zone is tested. While it
 * still travels, the update returns early. Many actions write the values they replaced back into
 * the zone record, so passing the zone again undoes them; the order of reads and writes therefore
 * matters.
 */
#include "game/camera/zones_update.h"

#include <bit>

#include "engine/transforms/engine_float.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_track.h"
#include "game/camera/camera_zones.h"
#include "game/camera/frame_nudge.h"
#include "game/camera/zone_geometry.h"
#include "game/camera/zone_trigger.h"
#include "game/commands/child_list_owner.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// The two mode-5 parameters go as the zone holds them.

enum ZoneKind : u32 {
  // The values are those of the kind word in the zone record, so the order is fixed.
  kTurnZone,
  kPathZone,
  kApproachZone,
  kSelectionZone,
  kIdleZone,
  kSequenceZone
};
constexpr u32 kLastActionKind = kSequenceZone;
constexpr s32 kOrbitMoveMode = 3;
// The fade state goes from 0 to this when an approach starts under a fade, to kFadeInStarted on
// the first step after that, and back to 0 within the same step.
constexpr u32 kFadeOutStarted = 1;
constexpr u32 kFadeInStarted = 2;
constexpr f32 kCutDistance = 80.0f;
constexpr f32 kZoomUnit = 1.0f;
constexpr f32 kLongestLookStep = 2.0f;
constexpr u32 kToggleSelector = 1;
constexpr u32 kLastSelector = 5;

// These words lie in guest memory outside the controller, and they carry an approach from one
// update to the next.
struct ApproachStatics {
  Guest<Vec3> angles{kApproachSavedAngles};
  Guest<Vec3> look_at{kApproachSavedLookAt};
  Guest<u32> parked{kApproachParkedZone};
  Guest<u32> fade{kApproachFadeState};
};
constexpr ApproachStatics kStatics;

s32 Mode(Env& g, Guest<CameraController> self) {
  return g.Call(sym::game::CameraGetMode, self.address);
}

u8 Selector(f32 v) {
  // Only the low byte is kept, so 257.0 selects the same as 1.0.
  return static_cast<u8>(Ftol(v));
}

// A frame record in the routine's locals, filled by the getter.
Guest<CameraFrame> ReadFrame(Env& g, Guest<CameraController> self, u32 buffer) {
  g.Call(sym::game::CameraGetFrame, self.address, buffer);
  return {buffer};
}

// The locals of the routine: the camera frame, the goal frame and a direction.
struct Locals {
  explicit Locals(Env& g, u32 self) : frame(g, self, kBytes) {}
  // Must cover both frames and the direction, as Goal and Direction are plain offsets from Frame
  // in one block.
  static constexpr u32 kBytes = 2 * CameraFrame::kSize + Vec3::kSize;
  GuestFrame frame;
  u32 Frame() const { return frame.Local(kBytes + 4, kBytes); }
  u32 Goal() const { return Frame() + CameraFrame::kSize; }
  Guest<Vec3> Direction() const { return {Goal() + CameraFrame::kSize}; }
};

Vec3Value Values(const Env& g, const f32* v) {
  return {Load(g, v[0]), Load(g, v[1]), Load(g, v[2])};
}

// The timed change of yaw, pitch and distance of a turn zone.
void FrameTurn(Env& g, Guest<CameraController> self, const Locals& l, const CameraZone& z,
               bool enter) {
  // With the option set, the zone's three values are changes to apply; without it they are the
  // yaw, pitch and distance to reach.
  const CameraFrame f = g[ReadFrame(g, self, l.Frame())];
  g.Call(sym::game::CameraStateGetGoalFrame, l.Goal());
  const CameraFrame goal = g[Guest<CameraFrame>{l.Goal()}];
  const Vec3 values = g[z.point()];
  const f32 now[3] = {f.yaw(), f.pitch(), f.distance()};
  const f32 aim[3] = {goal.yaw(), goal.pitch(), goal.distance()};
  // Copied to the host first, because the swap below overwrites the same words in the record.
  const f32 zone[3] = {values.x(), values.y(), values.z()};
  f32 d[3];
  if (z.option() != 0) {
    const bool moving = Mode(g, self) == kOrbitMoveMode;
    for (u32 i = 0; i < 3; ++i) {
      d[i] = zone[i];
      if (!moving) continue;
      // A move already under way still has a part left, which a new change would otherwise drop.
      // With yaw at 10 heading for 30 and a zone value of 45, entering applies 45 + 20 = 65 and
      // leaving 45 - 20 = 25.
      const Real left = Load(g, aim[i]) - Load(g, now[i]);
      d[i] = (enter ? Load(g, zone[i]) + left : Load(g, zone[i]) - left).Single();
    }
    g.Call(sym::game::ApplyFlagGroupA, self.address, d[0], d[1], d[2], f32{z.rate()});
    // The stored change is negated, so the next passage turns the camera back: 45 now, -45 then.
    if (z.swap() != 0) {
      StoreVec3(g, z.point(), {-Load(g, zone[0]), -Load(g, zone[1]), -Load(g, zone[2])});
    }
    return;
  }
  for (u32 i = 0; i < 3; ++i) d[i] = GuestDifference(g, zone[i], now[i]);
  // The zone receives the values the camera is leaving, or those it was heading for if a move was
  // under way, so that the next passage returns there and not to a point halfway.
  if (z.swap() != 0) {
    StoreVec3(g, z.point(), Values(g, Mode(g, self) == kOrbitMoveMode ? aim : now));
  }
  // The shorter way round: a change longer than the rest of the period goes the other way.
  const Real period = Load(g, g[kYawFullTurn]);
  for (f32& v : d) {
    const Real size = AbsoluteValue(g, Load(g, v));
    // If the period were 360, a change of 270 would have only 90 left the other way and become
    // -90. A change of exactly half the period keeps its sign.
    if (!(size.value() > AbsoluteValue(g, period - size).value())) continue;
    v = (v < g[kFloatZero] ? Load(g, v) + period : Load(g, v) - period).Single();
  }
  g.Call(sym::game::ApplyFlagGroupA, self.address, d[0], d[1], d[2], f32{z.rate()});
}

void SelectionAndOffset(Env& g, Guest<CameraController> self, const CameraZone& z) {
  // The zone's first point value carries the selector here. A negative number becomes a large
  // unsigned one, matches neither range below and selects 0.
  const u32 n = static_cast<u32>(Ftol(f32{g[z.point()].x()}));
  u32 value = 0;
  if (n == kToggleSelector) {
    // Selector 1 switches the word off only if the zone swaps and some selection is set; otherwise
    // it sets 1. Selectors 2 to 5 are handed on as they are.
    value = z.swap() != 0 && g.Call(sym::game::CameraGetSelectionWord) != 0 ? 0 : 1;
  } else if (n > kToggleSelector && n <= kLastSelector) {
    value = n;
  }
  g.Call(sym::game::SetSelectionWord, value);
  // The getter returns two floats packed in one 64-bit value, x in the low half and y in the high
  // half.
  const u64 offset = g.Call(sym::game::CameraStateGetViewOffset);
  const f32 x = std::bit_cast<f32>(static_cast<u32>(offset));
  const f32 y = std::bit_cast<f32>(static_cast<u32>(offset >> 32));
  const Vec3 wanted = g[z.angles()];
  // The zone and the camera exchange offsets, so the same call on leaving restores the old one.
  // The new offset has to be passed on before the record is overwritten. Equal offsets need no
  // exchange.
  if (x != wanted.x() || y != wanted.y()) {
    g.Call(sym::game::CameraStateSetViewOffset, f32{wanted.x()}, f32{wanted.y()});
    wanted.x() = x;
    wanted.y() = y;
  }
  g.Call(sym::game::CameraSetMode1, self.address);
}

void SequenceStart(Env& g, Guest<CameraController> self, u32 zone) {
  const CameraController c = g[self];
  c.sequence_active() = 1;
  // This is the field CameraSpotPathStep walks by; while it is 0 that step only resets its index.
  c.sequence_zone() = zone;
  c.sequence_clock() = g[CurrentWorldRoot(g)].time();
  c.sequence_mode() = static_cast<u32>(Mode(g, self));
  c.sequence_option() = g.Call(sym::game::CameraStateGetOptionByte);
  c.sequence_phase() = 0;
  c.sequence_unstarted() = 1;
  g.Call(sym::game::ApplyFlagGroupB, self.address, u32{0}, s32{1});
}

bool AllZero(const Env& g, const CameraZone& z) {
  const Vec3 a = g[z.angles()];
  const Vec3 p = g[z.point()];
  const f32 zero = g[kFloatZero];
  // An exact test, unlike the one in Given: a tiny value that Given ignores still makes this
  // false.
  return a.x() == zero && a.y() == zero && a.z() == zero && p.x() == zero && p.y() == zero &&
         p.z() == zero;
}

void ApproachStart(Env& g, Guest<CameraController> self, u32 zone, bool enter) {
  const CameraController c = g[self];
  const CameraZone z = g[Guest<CameraZone>{zone}];
  // The mode found at the start decides later, in ApproachStep, whether the camera follows the
  // tracked actor and how the approach ends, so it is recorded before anything else is called.
  c.follow() = static_cast<u32>(Mode(g, self));
  g[kStatics.parked] = 0;
  u32 option = 0;
  s32 hold = 1;
  // Only entering a zone without any values reads the rate as a selector. Selectors 1 and 2 pass
  // on with no hold if the mode was not 0, selector 0 drops the hold, and the remaining cases keep
  // option 0 with hold 1.
  if (enter && AllZero(g, z)) {
    const u8 n = Selector(z.rate());
    const bool kept = c.follow() != 0;
    if ((n == 1 || n == 2) && kept) {
      option = n;
      hold = 0;
    } else if (n != 1 && n != 2) {
      hold = n != 0 ? 1 : 0;
    }
  }
  g.Call(sym::game::ApplyFlagGroupB, self.address, option, hold);
  c.approach_zone() = zone;
  c.approach_active() = 1;
  if (z.fade() != 0) {
    g.Call(sym::game::ScreenFadeStartMode1, u32{z.fade()}, s32{0});
    g[kStatics.fade] = kFadeOutStarted;
  }
}

// Whether any of the zone's angles or look-at values counts as present.
bool Given(const Env& g, const CameraZone& z) {
  const Vec3 a = g[z.angles()];
  const Vec3 p = g[z.point()];
  // A value counts only if its size is above this bound, so small residues in the record do not
  // pass for a target.
  const f64 bound = g[kCameraNearJump];
  for (const f32 v : {f32{a.x()}, f32{a.y()}, f32{a.z()}, f32{p.x()}, f32{p.y()}, f32{p.z()}}) {
    if (AbsoluteValue(g, v) > bound) return true;
  }
  return false;
}

// The zone eases the look-at point and the distance itself: a cut under its fade.
bool Eases(const Env& g, const CameraZone& z, bool follow, Guest<f32> tolerance) {
  // The tolerance is a parameter because the callers differ: the look-at point is judged by
  // kFrameReadTolerance and the distance by kPvsVisibleArea.
  return !follow && AbsoluteValue(g, f32{z.rate()}) < g[tolerance] && z.option() == 0 &&
         z.fade() != 0;
}

Vec3Value TrackedPosition(Env& g) {
  const ActorRecord t = g[CurrentActor(g)];
  return {Load(g, t.position()[0]), Load(g, t.position()[1]), Load(g, t.position()[2])};
}

Vec3Value LookAt(const Env& g, const CameraFrame& f) {
  return {Load(g, f.look_x()), Load(g, f.look_y()), Load(g, f.look_z())};
}

Vec3Value Orbit(const Env& g, const CameraFrame& f) {
  return {Load(g, f.yaw()), Load(g, f.pitch()), Load(g, f.distance())};
}

// One frame of the approach; false while the camera still travels.
bool ApproachStep(Env& g, Guest<CameraController> self, const Locals& l) {
  const CameraController c = g[self];
  const u32 zone = c.approach_zone();
  const CameraZone r = g[Guest<CameraZone>{zone}];
  if (r.fade() != 0 && g[kStatics.fade] == kFadeOutStarted) {
    g.Call(sym::game::ScreenFadeStartMode2, u32{r.fade()}, s32{0});
    g[kStatics.fade] = kFadeInStarted;
  }
  const CameraFrame f = g[ReadFrame(g, self, l.Frame())];
  const bool given = Given(g, r);
  // With the option set, the camera follows the actor if the approach began in a mode other than
  // 0. Without it, it follows if the approach began in mode 0 and the zone has values.
  const bool follow = r.option() != 0 ? c.follow() != 0 : c.follow() == 0 && given;
  // Local copies: the look-at point A and the orbit values B of the frame read.
  Vec3Value a = LookAt(g, f);
  Vec3Value b = Orbit(g, f);
  if (g[kStatics.fade] == kFadeInStarted) {
    if (given) {
      // The frame found here is what the arrival writes into the zone, in exchange for the values
      // the camera takes from it.
      StoreVec3(g, kStatics.look_at, a);
      StoreVec3(g, kStatics.angles, b);
      if (Eases(g, r, follow, kFrameReadTolerance)) {
        const Vec3Value v = TrackedPosition(g);
        UnitDirection(g, l.Direction(), v, LoadVec3(g, r.point()));
        // The look-at point jumps onto the line from the tracked actor to the zone's point, a
        // fixed distance from the actor, so that only this last stretch is left to ease.
        const Vec3Value cut = v + LoadVec3(g, l.Direction()) * Load(g, g[kCameraTurnDivisor]);
        g.Call(sym::game::CameraStep, self.address, cut.x.Single(), cut.y.Single(), cut.z.Single());
        // The step has moved the camera, so the easing below must start from the new look-at
        // point.
        a = LookAt(g, g[ReadFrame(g, self, l.Frame())]);
        // The zoom call takes a change and not a goal, hence the difference from the distance just
        // read.
        g.Call(sym::game::CameraControllerZoom, self.address,
               (Load(g, g[kApproachCutZoom]) - b.z).Single());
        b.z = Load(g, kCutDistance);
      }
    }
    g[kStatics.fade] = 0;
  }
  if (given) {
    const Vec3 want = g[r.angles()];
    const f32 tolerance = g[kFrameReadTolerance];
    const f32 dy = (Load(g, want.x()) - b.x).Single();
    if (AbsoluteValue(g, dy) > tolerance) g.Call(sym::game::CameraApplyValueB, self.address, dy);
    const f32 dp = (Load(g, want.y()) - b.y).Single();
    if (AbsoluteValue(g, dp) > tolerance) g.Call(sym::game::CameraApplyValueA, self.address, dp);
    const f32 dd = (Load(g, want.z()) - b.z).Single();
    if (AbsoluteValue(g, dd) > tolerance) {
      // Yaw and pitch are corrected in one go, but an easing zone moves its distance by one unit
      // for each update. From 80 to a wanted 50 the first call gets -1 where another zone would
      // get -30.
      if (Eases(g, r, follow, kPvsVisibleArea)) {
        g.Call(sym::game::CameraControllerZoom, self.address,
               want.z() <= b.z.Single() ? -kZoomUnit : kZoomUnit);
      } else {
        g.Call(sym::game::CameraControllerZoom, self.address, dd);
      }
    }
  }
  // Read again after the changes above, because the arrival test compares the zone's distance with
  // the one the camera now has.
  b = Orbit(g, g[ReadFrame(g, self, l.Frame())]);
  if (given) {
    Vec3Value p = LoadVec3(g, r.point());
    if (follow) {
      p = TrackedPosition(g);
      // With the look-at point set to the goal itself, only the distance can still hold back the
      // arrival.
      a = p;
    } else if (Eases(g, r, follow, kFrameReadTolerance)) {
      const f32 dist = ControllerPointDistance(g, self, p.x.Single(), p.y.Single(), p.z.Single(),
                                               a.x.Single(), a.y.Single(), a.z.Single());
      // Close to the goal the point is set to it outright, which is what lets the exact comparison
      // of the look-at values below succeed.
      if (dist < g[kTargetWindowHalfWidth]) {
        a = p;
      } else {
        const Real quotient = Load(g, dist) / Load(g, g[kPatchWeight10]);
        // The step shrinks with the distance left, and a quotient at or above the margin is
        // replaced by 2.
        const Real s =
            quotient.value() < g[kGridPitchMargin] ? quotient : Load(g, kLongestLookStep);
        UnitDirection(g, l.Direction(), a, p);
        a = a + LoadVec3(g, l.Direction()) * s;
      }
    } else {
      a = p;
    }
    g.Call(sym::game::CameraStep, self.address, a.x.Single(), a.y.Single(), a.z.Single());
    if (a.x.Single() != p.x.Single() || a.y.Single() != p.y.Single() ||
        a.z.Single() != p.z.Single() || g[r.angles()].z() != b.z.Single()) {
      return false;
    }
  }
  // Arrival.
  if (r.option() != 0 && c.follow() != 0) {
    g.Call(sym::game::CameraSetMode1, self.address);
    if (given) c.arrived() = 1;
  } else if (r.option() == 0 && c.follow() == 0) {
    if (given) {
      g.Call(sym::game::CameraSetMode1, self.address);
      c.arrived() = 1;
    } else {
      // An approach without values that began in mode 0 has nothing to travel to. The zone is
      // parked, and CameraZonesUpdate sets mode 1 once the test point is outside it.
      g[kStatics.parked] = zone;
    }
  }
  // The mode is asked for again, as the calls above may have changed it.
  if (Mode(g, self) == 0 && given) {
    const u8 n = Selector(r.rate());
    if (n == 1 || n == 2) {
      const Vec3 p = g[r.point()];
      // With both test points on the zone's point the distance between them is 0, so the next zone
      // test finds no movement to sweep. This has to come before the exchange below, which
      // overwrites that point.
      for (auto point : {c.test_point(), c.previous_test_point()}) {
        point[0] = f32{p.x()};
        point[1] = f32{p.y()};
        point[2] = f32{p.z()};
      }
      g.Call(sym::game::ApplyFlagGroupB, self.address, u32{n}, s32{0});
    }
  }
  if (given) {
    StoreVec3(g, r.point(), LoadVec3(g, kStatics.look_at));
    StoreVec3(g, r.angles(), LoadVec3(g, kStatics.angles));
  }
  // Clearing the zone is what stops the next update from stepping this approach again.
  c.approach_active() = 0;
  c.approach_zone() = 0;
  return true;
}

void Enter(Env& g, Guest<CameraController> self, const Locals& l, u32 zone) {
  const CameraZone z = g[Guest<CameraZone>{zone}];
  switch (static_cast<u32>(s32{z.kind()})) {
    case kTurnZone:
      FrameTurn(g, self, l, z, true);
      break;
    case kPathZone:
      g.Call(sym::game::ApplyFlagGroupC, self.address, u32{z.path_id()}, f32{z.rate()});
      break;
    case kApproachZone:
      ApproachStart(g, self, zone, true);
      break;
    case kSelectionZone:
      SelectionAndOffset(g, self, z);
      break;
    case kIdleZone:
      break;
    case kSequenceZone:
      // A sequence starts only while the zone's shake word is 0; SetCameraZoneMode5Flag sets that
      // word to 1 for a flag whose low byte is 0.
      if (z.shake() == 0) SequenceStart(g, self, zone);
      break;
    default:
      break;
  }
}

// Kinds without a case here have nothing to undo. An approach is started afresh and a selection is
// exchanged back by the same routine that made it.
void Leave(Env& g, Guest<CameraController> self, const Locals& l, u32 zone) {
  const CameraZone z = g[Guest<CameraZone>{zone}];
  switch (static_cast<u32>(s32{z.kind()})) {
    case kTurnZone:
      FrameTurn(g, self, l, z, false);
      break;
    case kApproachZone:
      ApproachStart(g, self, zone, false);
      break;
    case kSelectionZone:
      SelectionAndOffset(g, self, z);
      break;
    default:
      break;
  }
}

}  // namespace

void CameraZonesUpdate(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  const Locals l(g, self.address);
  // The audio call is made only when the mode is 0 and an approach is pending.
  if (Mode(g, self) == 0 && c.approach_zone() != 0 && g.Call(sym::game::AudioFrameAndClock) == 0) {
    if (!ApproachStep(g, self, l)) return;
  }
  // Read after the step, which may just have parked its zone.
  const u32 parked = g[kStatics.parked];
  if (parked != 0 && Mode(g, self) == 0 && CameraZoneTest(g, self, parked) == 0) {
    g.Call(sym::game::CameraSetMode1, self.address);
    g[kStatics.parked] = 0;
  }
  for (u32 zone = g.Call(sym::game::CameraViewRecordList, self.address); zone != 0;) {
    const CameraZone z = g[Guest<CameraZone>{zone}];
    // The test has to run before the started flag is read, for a swept crossing clears the flag
    // and so leads into the enter branch below.
    const bool inside = CameraZoneTest(g, self, zone) != 0;
    // A negative kind becomes a large unsigned number and is refused by the same comparison as one
    // that is too high.
    const u32 kind = static_cast<u32>(s32{z.kind()});
    if (inside && z.started() == 0) {
      z.started() = 1;
      if (z.lock() != 0 && z.on_leave() == 0) c.hold() = 1;
      if (kind > kLastActionKind) {
        // A kind without an action is not marked as started, so this branch runs again on each
        // update while the point is inside.
        z.started() = 0;
      } else {
        Enter(g, self, l, zone);
      }
      if (z.shake() != 0) {
        // The record holds these two parameters as plain words; the cast passes their bits on as
        // floats without converting them.
        g.Call(sym::game::CameraEnterMode5, self.address, std::bit_cast<f32>(u32{z.shake_a()}),
               std::bit_cast<f32>(u32{z.shake_b()}));
      } else {
        g.Call(sym::game::CameraClearMode5, self.address);
      }
    } else if (!inside && z.started() != 0) {
      // A zone of kSpotZoneKind keeps its flag when the point leaves, so walking back in does not
      // start its sequence again.
      if (kind != kSpotZoneKind) z.started() = 0;
      if (z.on_leave() != 0) {
        Leave(g, self, l, zone);
        if (z.shake() != 0) g.Call(sym::game::CameraClearMode5, self.address);
      }
    }
    zone = z.next();
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CameraZonesUpdate),
};

}  // namespace
}  // namespace qv::game
