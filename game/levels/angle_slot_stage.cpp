/*
 * Sets up the ring of slots for a stage, turns it by the frame time and arms stations once slot 1
 * comes near a reference angle. The set-up puts the phase and its code back to 0 while stages
 * remain. The turn moves the angles on each call but tests them only in phase 4, which it changes
 * to 1 as it arms. The functions work on one guest record, where slot 0 is the main object and has
 * a single handle shared by both tables.
 */
#include "engine/core/image_data.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/levels/angle_slot.h"
#include "game/levels/angle_slot_calls.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace angle_slot;

constexpr s32 kKeepHeights = 21;
constexpr f32 kLevelHeight = -8.0f;
constexpr f32 kStationHeight = -40.0f;
constexpr u32 kTurnCue = 0x2000013;
constexpr s32 kArming = 4;

// The base handles and node ids of the stations for stage 0, 1 or 2.
void WriteBases(const AngleSlotRecord r) {
  static constexpr u32 kHandles[] = {0x200016C, 0x200017C, 0x200018C};
  // The third run of ids starts at 0x40000E1, not eight after the second, so the starts are listed
  // and not computed. Stage 1, station 7 gets handle 0x200018A and id 0x40000DF.
  static constexpr u32 kIds[] = {0x40000D0, 0x40000D8, 0x40000E1};
  const s32 stage = r.stage();
  // Stage 3, after the last one, has no entry, so the bases of the stage before stay in the
  // record.
  if (stage < 0 || stage > 2) return;
  for (u32 s = 0; s < AngleSlotRecord::kStations; ++s) {
    r.base_handles()[s] = kHandles[stage] + 2 * s;
    r.base_ids()[s] = kIds[stage] + s;
  }
}

// Activity 0 alone means free; 1, set by arming, and other values count as taken.
bool FreeStationLeft(const AngleSlotRecord r) {
  for (u32 s = 0; s < AngleSlotRecord::kStations; ++s) {
    if (r.activity()[s] == 0) return true;
  }
  return false;
}

// Brings station s into play. Marking it active is what keeps the loop in the turn from choosing
// it again.
void Arm(Env& g, Guest<AngleSlotRecord> self, u32 s) {
  const AngleSlotRecord r = g[self];
  SetInWorld(g, self, r.plate_handles()[s], 1);
  SetInWorld(g, self, r.base_handles()[s], 1);
  r.activity()[s] = 1;
  GuestFrame locals(g, self.address, 24);
  const Guest<Vec3> q{locals.Local(16, 12)};
  const Guest<Vec3> main{locals.Local(28, 12)};
  // If either position cannot be read, the marker stays where it was but is still shown and
  // started below.
  if (CopyPosition(g, self, r.plate_handles()[s], q) &&
      CopyPosition(g, self, r.handles_a()[0], main)) {
    // The marker goes part of the way from the plate to the main object and is then lowered. With
    // a share of 0.3 and a drop of 6, y values of 4.7 and 0.1 give 3.32 and then -2.68.
    const Vec3Value d = Toward(g, q, main, kGroupPadStep);
    StoreVec3(g, q, {d.x, d.y - Load(g, g[kPatchFactorSix]), d.z});
    MoveTo(g, self, r.marker_handles()[s], q.address);
  }
  SetInWorld(g, self, r.marker_handles()[s], 1);
  g.Call(sym::game::HandleResumeAnimation, Table(g, self), u32{r.marker_handles()[s]}, 1u);
  SetNodeActive(g, self, r.marker_ids()[s], 0);
}

}  // namespace

void AngleSlotRecordSetupStage(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  SetLinkedValue(g, self, r.handles_a()[0], 0, StageValue(r.stage()));
  const u32 trees = g[CurrentWorldRoot(g)].model_trees().Get().address;
  for (u32 i = 0; i < r.count(); ++i) {
    // The part table is read before the stage is compared with the number of stages, so it needs
    // an entry for stage 3 as well.
    const u32 value = r.stage_parts()[static_cast<u32>(s32{r.stage()})];
    for (const u32 h : {u32{r.handles_a()[i]}, u32{r.handles_b()[i]}}) {
      g.Call(sym::game::ModelTreeForAllParts, trees,
             g.Call(sym::game::HandleGetModel, Table(g, self), h), value);
    }
  }
  if (r.phase_code() != kKeepHeights) {
    // A NaN height is equal to nothing, so it counts as away from rest and is reset.
    if (!(f64{r.level_height()} == f64{g[kAngleSlotLevelRest]})) {
      r.level_height() = kLevelHeight;
      g.Call(sym::game::EmptyMethodWithArg, self.address,
             std::bit_cast<u32>(f32{r.level_height()}));
    }
    if (!(f64{r.station_height()} == f64{g[kBodyRingAEndRadius]})) {
      r.station_height() = kStationHeight;
      AngleSlotRecordPlaceStations(g, self, kStationHeight, 1);
    }
  }
  WriteBases(r);
  // After the last stage the ring keeps its angles, phase and modes, while the body restart and
  // the member call at the end still run.
  if (static_cast<u32>(s32{r.stage()}) < static_cast<u32>(s32{r.stages()})) {
    for (u32 i = 1; i < r.count(); ++i) {
      SetInWorld(g, self, r.handles_b()[i], 0);
      SetInWorld(g, self, r.handles_a()[i], 1);
    }
    r.phase() = 0;
    r.station_state() = 0;
    r.phase_code() = 0;
    // Taken once before the loop, which changes angle 0 itself. Turning by its negative brings
    // slot 0 to zero: from 0.02, slot 3 goes from 30.02 to about 30.
    const f32 n = -f32{r.angles()[0]};
    if (f64{n} > f64{g[kRetreatNear]} || f64{n} < f64{g[kAngleSlotBandLow]}) {
      for (u32 i = 0; i < r.count(); ++i) {
        r.angles()[i] = (Load(g, r.angles()[i]) + Load(g, n)).Single();
        Turn(g, self, r.handles_a()[i], n);
        // Slot 0 has one object for both tables, so a second turn would rotate it twice.
        if (i != 0) Turn(g, self, r.handles_b()[i], n);
      }
    }
    const Real stage = Load(g, 0.0f).Constant(static_cast<f64>(s32{r.stage()}));
    for (u32 i = 1; i < r.count(); ++i) {
      const s32 m = i == 6 || i == 7 ? 1 : 4;
      const u32 h = r.handles_a()[i];
      g.Call(sym::game::HandleSetAnimationModes, Table(g, self), h, static_cast<u32>(m));
      g.Call(sym::game::HandleStopAnimation, Table(g, self), h);
      r.slot_modes()[i] = m;
      // With a scale of 2 and a bias of 1, stages 0, 1 and 2 give 1, 3 and 5.
      const f32 v = (stage * f64{g[kAngleSlotStageScale]} + f64{g[kCameraOrbitRootBias]}).Single();
      SetLinkedValue(g, self, h, 0, v);
      SetLinkedValue(g, self, h, 1, v);
    }
  }
  if (r.body() != 0) g.Call(sym::game::SimBodyRestartThunk, u32{r.body()});
  g.Call(sym::game::GroupChallengeSetAllMembers, self.address, 0u);
}

void AngleSlotRecordTurn(Env& g, Guest<AngleSlotRecord> self, f32 rate) {
  const AngleSlotRecord r = g[self];
  const WorldRoot w = g[CurrentWorldRoot(g)];
  // Unsigned subtraction gives the right difference even when the clock wraps past its maximum.
  const u32 dt = w.time() - w.previous_time();
  const Real ms = Load(g, 0.0f).Constant(static_cast<f64>(dt));
  // Each result is rounded to single before the next step uses it. With 60 and 1000 as the
  // constants, 100 ms gives a factor of 6, and a rate of 10 then turns the ring by 60.
  const f32 scaled = (ms * Load(g, g[kCameraFrameDeltaCap])).Single();
  r.turn_factor() = (Load(g, scaled) / Load(g, g[kClockDivisor])).Single();
  const f32 step = (Load(g, rate) * Load(g, r.turn_factor())).Single();
  for (u32 i = 0; i < r.count(); ++i) {
    r.angles()[i] = (Load(g, r.angles()[i]) + Load(g, step)).Single();
    Turn(g, self, r.handles_a()[i], step);
    if (i != 0) Turn(g, self, r.handles_b()[i], step);
  }
  if (r.phase() != kArming) return;
  // The fraction is cut off before the test, so 44.9 tests as 44 and fails, while 45.2 tests as 45
  // and passes.
  const f32 whole = static_cast<f32>(static_cast<s32>(static_cast<u32>(Ftol(f32{r.angles()[1]}))));
  if (AngleNearReferenceAngle(g, self.address, whole) == 0) return;
  r.phase() = 1;
  g.Call(sym::game::PlaySoundCue, kTurnCue, 0u);
  r.phase_code() = r.stage() != 0 ? 13 : 11;
  r.phase_stamp() = u32{w.time()};
  if (r.stages() == r.stage()) return;
  u32 s = 0;
  u32 armed = 0;
  const u32 wanted = static_cast<u32>(s32{r.stages()}) - static_cast<u32>(s32{r.stage()});
  // Stops once no free station is left, which the game would wait for forever.
  while (armed < wanted && FreeStationLeft(r)) {
    const u32 draw = g.Call(sym::game::Random);
    // A station is armed only on a draw whose low three bits are 1; otherwise the search moves to
    // the next one, from 7 back to 0. If each draw is 1, three stations take five draws, because
    // two go on stepping past the one just armed.
    if ((draw & 7) != 1 || r.activity()[s] != 0) {
      s = (s + 1) & 7;
      continue;
    }
    Arm(g, self, s);
    ++armed;
  }
}

u32 AngleNearReferenceAngle(Env& g, u32 /*self*/, f32 angle) {
  const Real full = Load(g, g[kYawFullTurn]);
  f32 a = angle;
  while (f64{a} > full.value()) {
    const f32 next = (Load(g, a) - full).Single();
    // Infinity, or a value too large for a full turn to change it, would otherwise loop forever.
    if (next == a) break;
    a = next;
  }
  while (f64{a} < f64{g[kFloatZero]}) {
    const f32 next = (Load(g, a) + full).Single();
    if (next == a) break;
    a = next;
  }
  const f64 references[] = {g[Guest<f32>{kPatchWeight45}], g[kAngleSlotReference2],
                            g[kStageStretchDistance],      g[kAngleSlotReference4],
                            g[kAngleSlotReference5],       g[kAngleSlotReference6],
                            g[kAngleSlotReference7],       g[kAngleSlotReference8]};
  const Real at = Load(g, a);
  for (const f64 reference : references) {
    const Real ref = at.Constant(reference);
    // Both bounds are strict: 44.51 and 45.49 are near 45, but 44.5 and 45.5 are not.
    if (at.value() < (ref + 0.5).value() && at.value() > (ref - 0.5).value()) return 1;
  }
  return 0;
}

void AngleSlotRecordGatherSlots(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  GuestFrame locals(g, self.address, 12);
  const Guest<Vec3> p{locals.Local(16, 12)};
  // The position is read once, before slot 0 itself moves, so all slots land on the same point.
  // Each call lowers the main object again.
  if (!CopyPosition(g, self, r.handles_a()[0], p)) return;
  const Real y = Load(g, g[p].y());
  g[p].y() = (y - y.Constant(g[kGroupPadStep])).Single();
  for (u32 i = 0; i < r.count(); ++i) MoveTo(g, self, r.handles_a()[i], p.address);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordSetupStage),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordTurn),
    QV_SYMBOL_ROW(Thiscall, game::AngleNearReferenceAngle),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordGatherSlots),
};

}  // namespace
}  // namespace qv::game
