/*
 * Steps the level's eight stations once a frame through three small state machines that share one
 * record. The station machine takes the chosen station from start through blinking and resolution
 * to the next stage, the phase machine raises and lowers the stations and picks the one the actor
 * stands on, and the plate machine moves that station's plate. AngleSlotRecordStepStations runs
 * them in that order and ends the frame early if a jump table word led to none of the known cases.
 * Their height changes to whole stations go through AngleSlotRecordPlaceStations, which also
 * writes back the height the next frame starts from.
 */
#include <array>

#include "engine/core/image_data.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/levels/angle_slot.h"
#include "game/levels/angle_slot_calls.h"
#include "game/levels/image_data.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace angle_slot;

// The position of a label is the value of the enum below, so the two lists must keep the same
// order.
constexpr std::array<u32, 4> kStationLabels = {0xBFE17, 0xBFE44, 0xC018A, 0xC02E8};
enum StationCase : u32 { kStarted, kBlinking, kLowering, kCleared };
// Five handlers serve six phases: the table maps a phase to a label, so the enum values are not
// phase numbers. Phase 1, for example, runs kRaise, whose value is 2.
constexpr std::array<u32, 5> kPhaseLabels = {0xC0587, 0xC063B, 0xC06D5, 0xC07BD, 0xC07FA};
enum PhaseCase : u32 { kFallWatch, kLower, kRaise, kWaitArming, kIdle };
// Here too the table decides which plate state runs which case: state 2 presses although kPress is
// 1.
constexpr std::array<u32, 4> kPlateLabels = {0xC0873, 0xC08DB, 0xC0975, 0xC0A0C};
enum PlateCase : u32 { kWaitOn, kPress, kRelease, kWaitOff };

constexpr u32 kStartCue = 0x2000014;
constexpr u32 kResolvedCue = 0x2000015;
constexpr u32 kNextStageCue = 0x2000016;
constexpr u32 kLastStageCue = 0x2000017;
// An inclusive limit, while kResolveWait and kLowerWait are the first elapsed times that pass.
constexpr u32 kBlinkWait = 1799;
constexpr u32 kResolveWait = 3001;
constexpr u32 kLowerWait = 4301;
// Must be exceeded: 18000 ms still waits and 18001 does not.
constexpr u32 kIdleWait = 18000;
constexpr u32 kArmWait = 20000;
constexpr u32 kArmWaitPerStage = 1000;
constexpr u32 kFallExtension = 5000;
constexpr f32 kBodyHeight = -3.0f;
constexpr f32 kResolvedValue = 200.0f;
constexpr f32 kStationFloor = -40.0f;
constexpr s32 kFallen = 5;
constexpr u32 kPlateStates = 4;

u32 Clock(Env& g) {
  return g[CurrentWorldRoot(g)].time();
}
// Compares as unsigned, so a negative first value counts as huge: -1 against 3 is not below.
bool Below(s32 a, s32 b) {
  return static_cast<u32>(a) < static_cast<u32>(b);
}

// Base handles and node ids of every station for stage 1 or 2; others leave them.
void WriteStageBases(const AngleSlotRecord r, s32 stage) {
  static constexpr u32 kHandles[] = {0x200016C, 0x200017C, 0x200018C};
  static constexpr u32 kIds[] = {0x40000D0, 0x40000D8, 0x40000E1};
  if (stage < 0 || stage > 2) return;
  // Handles go up by two and ids by one: for stage 1, station 7 gets 0x200017C + 14 = 0x200018A
  // and 0x40000D8 + 7 = 0x40000DF.
  for (u32 g = 0; g < AngleSlotRecord::kStations; ++g) {
    r.base_handles()[g] = kHandles[stage] + 2 * g;
    r.base_ids()[g] = kIds[stage] + g;
  }
}

// Reads the value at the current stage, so it has to run after the stage was stepped to give the
// parts the new stage's value.
void ApplyStageParts(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  const u32 trees = g[CurrentWorldRoot(g)].model_trees().Get().address;
  const u32 value = r.stage_parts()[static_cast<u32>(s32{r.stage()})];
  for (u32 i = 0; i < r.count(); ++i) {
    for (const u32 h : {u32{r.handles_a()[i]}, u32{r.handles_b()[i]}}) {
      g.Call(sym::game::ModelTreeForAllParts, trees,
             g.Call(sym::game::HandleGetModel, Table(g, self), h), value);
    }
  }
}

// False when the table's word named no case and was called instead.
bool StationMachine(Env& g, Guest<AngleSlotRecord> self, u32 t) {
  const AngleSlotRecord r = g[self];
  const u32 state = static_cast<u32>(s32{r.station_state()});
  // State 0 wraps to the largest u32, so one test passes over both the idle state and values above
  // 4. The result is still true, and the phase machine runs.
  if (state - 1 >= kStationLabels.size()) return true;
  const u32 label = JumpTableCase(g, kStationStateTable, state - 1, kStationLabels);
  if (label == kJumpedAway) return false;
  const u32 s = static_cast<u32>(s32{r.station()});
  switch (static_cast<StationCase>(label)) {
    case kStarted:
      // The waits of the blinking state count from this stamp.
      r.station_stamp() = t;
      g.Call(sym::game::PlaySoundCue, kStartCue, 0u);
      r.station_state() = 2;
      break;
    case kBlinking: {
      // One counter serves all stations and is not reset when a station starts, so a blink may
      // begin anywhere in its cycle of six frames.
      const s32 blink = g[kAngleSlotBlinkCounter];
      SetInWorld(g, self, r.marker_handles()[s], blink % 6 < 3 ? 1 : 0);
      // Adding as u32 makes the counter wrap at its maximum instead of overflowing a signed value.
      g[kAngleSlotBlinkCounter] = static_cast<s32>(static_cast<u32>(blink) + 1);
      // Unsigned, so a stamp 5 ms ahead of the clock gives 0xFFFFFFFB and passes the resolve wait
      // at once.
      const u32 elapsed = t - r.station_stamp();
      // No break is needed: a time of at most 1799 also fails the 3001 test below, so nothing
      // overwrites the 0.
      if (r.phase() == 3 && elapsed <= kBlinkWait) r.station_state() = 0;
      if (elapsed < kResolveWait) break;
      GuestFrame locals(g, self.address, 24);
      const Guest<Vec3> q{locals.Local(16, 12)};
      const Guest<Vec3> main{locals.Local(28, 12)};
      // If either object has no position, x and z of the body position keep their old values; only
      // the height is set anew.
      if (CopyPosition(g, self, r.plate_handles()[s], q) &&
          CopyPosition(g, self, r.handles_a()[0], main)) {
        StoreVec3(g, Guest<Vec3>{r.body_position().Address()},
                  Toward(g, q, main, kCameraShakeAtFraction));
      }
      // Replaces the height that came from the two objects; the rise is added to this value
      // further down.
      r.body_position()[1] = kBodyHeight;
      for (u32 o = 0; o < AngleSlotRecord::kStations; ++o) {
        if (r.activity()[o] == 0) continue;
        // The blink may have ended on a hidden frame, so each active station's marker is shown
        // again, not just the resolved one's.
        SetInWorld(g, self, r.marker_handles()[o], 1);
        g.Call(sym::game::HandleStopAnimation, Table(g, self), u32{r.marker_handles()[o]});
        SetNodeActive(g, self, r.marker_ids()[o], 1);
      }
      r.body_position()[1] =
          (Load(g, r.body_position()[1]) + Load(g, g[kAngleSlotBodyRise])).Single();
      if (r.body() != 0) {
        g.Call(sym::game::LevelObjectSetTransform, u32{r.level_objects()}, u32{r.body()},
               r.body_position().Address());
        g.Call(sym::game::SimBodyClearThunk, u32{r.body()});
      }
      // The raise handler starts only stations whose activity is 1, so 2 keeps this one from being
      // chosen again, while being nonzero still lets it move with the others.
      r.activity()[s] = 2;
      r.station_state() = 3;
      r.phase_code() = 17;
      SetLinkedValue(g, self, r.handles_a()[0], 0, kResolvedValue);
      // Restarts the clock, since the lowering wait is measured from the resolution.
      r.station_stamp() = t;
      g.Call(sym::game::PlaySoundCue, kResolvedCue, 0u);
      // The stage has not been stepped yet, so this compares the stage just resolved.
      g.Call(sym::game::PlaySoundCue, Below(r.stage(), r.stages()) ? kNextStageCue : kLastStageCue,
             0u);
      g.Call(sym::game::UpdateAudioState, 3u);
      break;
    }
    case kLowering:
      r.station_height() = (Load(g, r.station_height()) - Load(g, g[kFloatOne])).Single();
      AngleSlotRecordPlaceStations(g, self, r.station_height(), 0);
      for (u32 o = 0; o < AngleSlotRecord::kStations; ++o) {
        if (r.activity()[o] != 0) SetInWorld(g, self, r.marker_handles()[o], 0);
      }
      // Time alone ends the lowering; the height reached is not looked at.
      if (t - r.station_stamp() < kLowerWait) break;
      r.stage() = static_cast<s32>(static_cast<u32>(s32{r.stage()}) + 1);
      r.station_state() = 4;
      g.Call(sym::game::StopAllRumble);
      if (r.body() != 0) g.Call(sym::game::SimBodyRestartThunk, u32{r.body()});
      ApplyStageParts(g, self);
      break;
    case kCleared:
      r.station_height() = kStationFloor;
      // Must come before the bases are rewritten: it hides the finished stage's bases through the
      // handles still in the record.
      AngleSlotRecordPlaceStations(g, self, kStationFloor, 1);
      if (r.stage() == 1 || r.stage() == 2) WriteStageBases(r, r.stage());
      r.station_state() = 0;
      r.phase_code() = 12;
      SetLinkedValue(g, self, r.handles_a()[0], 0, StageValue(r.stage()));
      // With no stage left, code 18 replaces the 12 set above. The raise handler tests for 18 and
      // then no longer lowers the stations when idle.
      if (!Below(r.stage(), r.stages())) {
        r.phase_stamp() = t;
        r.phase_code() = 18;
        g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, 0u, 1u);
      }
      break;
  }
  return true;
}

// False when the table's word named no case and was called instead.
bool PhaseMachine(Env& g, Guest<AngleSlotRecord> self, u32 t, u32 actor_id) {
  const AngleSlotRecord r = g[self];
  const u32 phase = static_cast<u32>(s32{r.phase()});
  if (phase > 5) return true;
  const u32 label = JumpTableCase(g, kStationPhaseTable, phase, kPhaseLabels);
  if (label == kJumpedAway) return false;
  const Real tolerance = Load(g, 0.0f).Constant(g[kCameraNearJump]);
  switch (static_cast<PhaseCase>(label)) {
    case kFallWatch:
      // Strict: an actor exactly at the fall height has not fallen.
      if (f64{g[CurrentActor(g)].position()[2]} < f64{g[kAngleSlotFallHeight]}) {
        if (r.phase() == kFallen) {
          r.phase_stamp() = r.phase_stamp() + kFallExtension;
        } else {
          r.phase() = kFallen;
          r.phase_stamp() = t;
        }
        // The handle test comes second, so code 23 wins over 24 and applies even while a station
        // is active.
        if (r.station_state() == 0 && Below(r.stage(), r.stages())) r.phase_code() = 24;
        if (r.handles_a()[1] == 0x200013C) r.phase_code() = 23;
      }
      break;
    case kLower:
      r.station_height() = (Load(g, r.station_height()) - Load(g, g[kFloatHalf])).Single();
      AngleSlotRecordPlaceStations(g, self, r.station_height(), 0);
      // With the floor at -40, a height of -39.5 is still 0.5 away and goes on; the next half step
      // reaches it.
      if ((Load(g, r.station_height()) - Load(g, g[kBodyRingAEndRadius])).value() <
          tolerance.value()) {
        r.phase() = kFallen;
        if (r.phase_code() == 13 || r.phase_code() == 11) r.phase_code() = 24;
        r.phase_stamp() = t;
        // Puts the height at exactly -40 and clears every activity, whatever the tolerance left
        // over.
        AngleSlotRecordPlaceStations(g, self, kStationFloor, 1);
      }
      break;
    case kRaise:
      // At most the tolerance away (or not comparable): look for the station stood on.
      if (!((Load(g, g[kPatchWeight4]) - Load(g, r.station_height())).value() >
            tolerance.value())) {
        for (u32 h = 0; h < AngleSlotRecord::kStations; ++h) {
          if (r.plate_ids()[h] == actor_id && r.station_state() == 0 && r.activity()[h] == 1) {
            // The station machine has already run this frame, so the start cue plays on the next
            // one. Leaving at the first match gives the lowest index.
            r.station_state() = 1;
            r.station() = static_cast<s32>(h);
            break;
          }
        }
      } else {
        r.station_height() = (Load(g, r.station_height()) + Load(g, g[kFloatHalf])).Single();
        AngleSlotRecordPlaceStations(g, self, r.station_height(), 0);
      }
      // Tested after the search, so a station started in this same frame keeps the stations up.
      if (t - r.phase_stamp() > kIdleWait && r.station_state() == 0 && r.phase_code() != 18) {
        r.phase() = 3;
      }
      break;
    case kWaitArming:
      // The wait grows with the stage: in stage 1 it is 20000 + 1000, so 21000 ms stays and 21001
      // moves to phase 4.
      if (static_cast<u32>(s32{r.stage()}) * kArmWaitPerStage + kArmWait < t - r.phase_stamp()) {
        r.phase() = 4;
        r.phase_stamp() = t;
      }
      break;
    case kIdle:
      break;
  }
  return true;
}

// Looks only at x and z, and the edges are outside: with the plate at 10 and a half width of 4, 13
// is inside and 14 is not.
bool InsideSquare(Env& g, Guest<Vec3> plate, const Vec3Value& q) {
  const Vec3Value p = LoadVec3(g, plate);
  const Real w = Load(g, g[kPatchWeight4]);
  return (p.x - w).value() < q.x.value() && (p.x + w).value() > q.x.value() &&
         (p.z - w).value() < q.z.value() && (p.z + w).value() > q.z.value();
}

void PlateMachine(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  const u32 s = static_cast<u32>(s32{r.station()});
  const u32 plate = r.plate_handles()[s];
  GuestFrame locals(g, self.address, 12);
  const Guest<Vec3> p{locals.Local(16, 12)};
  // Without a position the plate state is kept and tried again next frame.
  if (!CopyPosition(g, self, plate, p)) return;
  const Vec3Value q = LoadVec3(g, Guest<Vec3>{g[CurrentActor(g)].position().Address()});
  const u32 state = static_cast<u32>(s32{r.plate_state()});
  // An unknown state, negative ones included, starts over at 0 and runs no handler this frame.
  if (state >= kPlateStates) {
    r.plate_state() = 0;
    return;
  }
  const u32 label = JumpTableCase(g, kPlateStateTable, state, kPlateLabels);
  if (label == kJumpedAway) return;
  // Shifts the plate relative to where it is now, so each press needs exactly one release. The
  // state path 0, 2, 3, 1, 0 gives that.
  const auto press = [&](bool down) {
    const Real y = Load(g, g[p].y());
    const Real travel = y.Constant(g[kAngleSlotPlateTravel]);
    g[p].y() = (down ? y - travel : y + travel).Single();
    MoveTo(g, self, plate, p.address);
    CopyMatrixToNode(g, self, plate, r.plate_ids()[s]);
  };
  switch (static_cast<PlateCase>(label)) {
    case kWaitOn:
      if (InsideSquare(g, p, q)) r.plate_state() = 2;
      break;
    case kPress:
      press(true);
      r.plate_state() = 3;
      break;
    case kRelease:
      press(false);
      r.plate_state() = 0;
      break;
    case kWaitOff:
      if (!InsideSquare(g, p, q)) r.plate_state() = 1;
      break;
  }
}

}  // namespace

void AngleSlotRecordStepStations(Env& g, Guest<AngleSlotRecord> self) {
  // Clock and actor id are read once, before either machine, so both work with the same values.
  const u32 t = Clock(g);
  const u32 actor_id = g[CurrentActor(g)].id();
  if (!StationMachine(g, self, t)) return;
  if (!PhaseMachine(g, self, t, actor_id)) return;
  // Reads the phase again, so a frame that has just left phase 1 does not touch the plate.
  if (g[self].phase() == 1) PlateMachine(g, self);
}

// Sets each base to the height, its plate 1 above and its marker 2 below, keeping x and z: -10
// gives -10, -9 and -12. With all set, inactive stations move too, and every station is hidden and
// made inactive.
void AngleSlotRecordPlaceStations(Env& g, Guest<AngleSlotRecord> self, f32 height, u32 all) {
  const AngleSlotRecord r = g[self];
  GuestFrame locals(g, self.address, 12);
  const Guest<Vec3> p{locals.Local(16, 12)};
  const Real h = Load(g, height);
  for (u32 s = 0; s < AngleSlotRecord::kStations; ++s) {
    if (r.activity()[s] == 0 && all == 0) continue;
    const u32 base = r.base_handles()[s];
    const u32 plate = r.plate_handles()[s];
    const u32 marker = r.marker_handles()[s];
    if (CopyPosition(g, self, base, p)) {
      g[p].y() = height;
      MoveTo(g, self, base, p.address);
    }
    // Runs after the move so the node takes the new matrix, and also when the object had no
    // position to change.
    CopyMatrixToNode(g, self, base, r.base_ids()[s]);
    if (CopyPosition(g, self, plate, p)) {
      g[p].y() = (Load(g, g[kFloatOne]) + h).Single();
      MoveTo(g, self, plate, p.address);
    }
    CopyMatrixToNode(g, self, plate, r.plate_ids()[s]);
    if (CopyPosition(g, self, marker, p)) {
      g[p].y() = (h - Load(g, g[kCameraTurnDivisor])).Single();
      MoveTo(g, self, marker, p.address);
    }
    if (all != 0) {
      SetInWorld(g, self, plate, 0);
      SetInWorld(g, self, base, 0);
      r.activity()[s] = 0;
      SetNodeActive(g, self, r.marker_ids()[s], 0);
      SetInWorld(g, self, marker, 0);
      // Lets the marker animate again after a resolution stopped it.
      g.Call(sym::game::HandleResumeAnimation, Table(g, self), marker, 1u);
    }
  }
  // Stored even if no station moved; the raise and both lowerings count on from it.
  r.station_height() = height;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordStepStations),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordPlaceStations),
};

}  // namespace
}  // namespace qv::game
