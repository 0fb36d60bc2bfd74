/*
 * Creates the stage actor, passes the level's hooks on to it, and steps its small sequence machine
 * and the camera shot that opens its entry. The sequence lives in the record's state(): a run
 * performs the case for the current state, and a case that moves on stores the next state for the
 * following run. The camera shot is spread over several calls instead, with a global flag
 * remembering that its fade has begun. Creation clears that flag, so a new actor starts the shot
 * afresh.
 */
#include "game/levels/stage_actor_sequence.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/camera/frame_nudge.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/stage_actor.h"
#include "game/levels/stage_actor_slots.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kLastSequence = 8;
// Listed in state order, and the enumerators below follow the same order, so the two have to
// change together.
constexpr std::array<u32, 9> kSequenceLabels = {0xB24CC, 0xB24D9, 0xB253B, 0xB2545, 0xB254F,
                                                0xB2559, 0xB256D, 0xB259B, 0xB25BF};
enum SequenceCase : u32 {
  kIdle,
  kWatchPlayer,
  kHit,
  kFlagOn,
  kFlagOff,
  kLanding,
  kRestore,
  kEnding,
  kWait,
};
// States stored by the code below. With the table in label order, 0 runs the idle case, 4 the
// flag-off case, 7 the ending and 8 the wait.
constexpr u32 kStoppedSequence = 0;
constexpr u32 kHitSequence = 4;
constexpr u32 kLandingSequence = 7;
constexpr u32 kWatchedSequence = 8;
constexpr u32 kWatchedState = 7;
constexpr u32 kRestoreAction = 24;
constexpr u32 kMotionFlagCleared = 4;
constexpr u32 kMotionFlagSet = 1;
// Phases in which a hit moves the player to a fixed platform point; in other phases the player
// stays put.
constexpr s32 kFirstPlatformPhase = 1;
constexpr s32 kSecondPlatformPhase = 2;
constexpr u32 kFirstPlatform = 0x40000AB;
constexpr u32 kFirstPlatformPoint = 174;
constexpr u32 kSecondPlatform = 0x40000AC;
constexpr u32 kSecondPlatformPoint = 16;
constexpr u32 kEntryLocation = 0x4000000;
constexpr u32 kEntrySpot = 301;
constexpr s32 kEntryMode = 11;
constexpr s32 kEntryFadeMs = 500;
constexpr s32 kAllFlags = 0xFFFF;

void Stamp(const LevelRecord& r) {
  r.state_time() = u32{r.clock()};
}

// The ending steps: the shots stopped, the time stamped, the sequence stopped.
void EndSequence(Env& g, Guest<LevelRecord> self) {
  StageActorStopShots(g, self);
  Stamp(g[self]);
  // Leaving state 0 behind keeps the ending from running again on the next pass.
  StageActorSetSequence(g, self, kStoppedSequence);
}

}  // namespace

void CreateStageActor(Env& g, u32 /*run*/) {
  const u32 actor = CreateInFrame(g, LevelRecord::kSize, sym::game::CreateStageActorUnwind.address,
                                  Guest<u32>{kTrackFlaggedObject.address}, [&](u32 block) {
                                    return g.Call(sym::game::LevelRecordCtor, block);
                                  });
  // Creation can yield 0, in which case there is nothing to reset, but the globals below are still
  // cleared.
  if (actor != 0) StageActorReset(g, Guest<LevelRecord>{actor});
  // An eight-byte store: it clears the shot flag and the word after it.
  g.Store<u64>(kStageActorShotStarted.address, 0);
  g[kStageActorActiveStarted] = 0;
}

void StageActorFrameHook(Env& g, u32 /*run*/) {
  StageActorUpdate(g, CurrentLevelRecord(g));
}

void StageActorCellSoundHook(Env& g, u32 /*run*/) {
  StageActorUpdateSlotSounds(g, CurrentLevelRecord(g));
}

// Stores the state unchecked; StageActorRunSequence does nothing for values above 8.
void StageActorSetSequence(Env& g, Guest<LevelRecord> self, u32 state) {
  g[self].state() = static_cast<s32>(state);
}

void StageActorRunSequence(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // Converted to unsigned, so a negative state also fails the range test.
  const u32 state = static_cast<u32>(s32{r.state()});
  if (state > kLastSequence) return;
  const u32 x = self.address;
  switch (JumpTableCase(g, kSequenceTable, state, kSequenceLabels)) {
    case kIdle:
      g.Call(sym::game::LevelPlaceActorAtCurrentPoint, x);
      break;
    case kWatchPlayer:
      // While the player's action is outside the tested range the state stays, and the test
      // repeats on the next run.
      if (g.Call(sym::game::ActorActionInRange19To32, x) == 0) break;
      if (r.restart_object() != 0) {
        g.Call(sym::game::SimBodyRestartThunk, u32{r.restart_object()});
        // Cleared once used, so the same body is not restarted twice.
        r.restart_object() = 0;
      }
      Stamp(r);
      g.Call(sym::game::LevelSwitchDisplaySlot, x, kWatchedState);
      StageActorSetSequence(g, self, kWatchedSequence);
      break;
    case kHit:
      StageActorSequenceHit(g, self);
      break;
    case kFlagOn:
      g.Call(sym::game::LevelEnableActorFlags, x);
      break;
    case kFlagOff:
      g.Call(sym::game::LevelClearActorFlagsAfterDelay, x);
      break;
    case kLanding:
      g.Call(sym::game::ApplyPlayerAction17);
      // The ending is left to the next run, which finds state 7: shots stopped, time stamped,
      // state back to 0.
      StageActorSetSequence(g, self, kLandingSequence);
      break;
    case kRestore:
      PlayerRestoreMotion(g, self);
      EndSequence(g, self);
      break;
    case kEnding:
      EndSequence(g, self);
      break;
    // The wait state lands here and holds until something else sets the sequence.
    default:
      break;
  }
}

void StageActorSequenceHit(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // Counted before the lookups, so a hit is counted even when the player's child or model is
  // missing; those returns leave the state as it was.
  r.variant() = s32{r.variant()} + 1;
  const ActorRecord p = g[CurrentActor(g)];
  const u32 child = g.Call(sym::game::ChildListFindById,
                           g[CurrentWorldRoot(g)].child_list_owner().Get().address, u32{p.id()});
  if (child == 0) return;
  const u32 model = g[Guest<ChildListNode>{child}].motion();
  if (model == 0) return;
  // Worked out before the player is placed elsewhere, so the normal read further down belongs to
  // the node the player stood on when hit.
  const u32 node =
      g.Load<u32>(u32{g[Guest<ChildMotion>{model}].data()}) + ChildKey::kSize * p.spot();
  const s32 phase = r.mode();
  if (phase == kFirstPlatformPhase || phase == kSecondPlatformPhase) {
    const bool first = phase == kFirstPlatformPhase;
    g.Call(sym::game::PlaceActorAtChildPoint, p.Address(), first ? kFirstPlatform : kSecondPlatform,
           first ? kFirstPlatformPoint : kSecondPlatformPoint);
    // normal() gives the address of three floats, which are passed on by value beside the fixed
    // direction 0, 0, -1.
    const u32 v = g[Guest<ChildKey>{node}].normal();
    g.Call(sym::game::OrientActorMatrix, p.Address(), 0.0f, 0.0f, -1.0f, g.Load<f32>(v),
           g.Load<f32>(v + 4), g.Load<f32>(v + 8));
  }
  Stamp(r);
  StageActorSetSequence(g, self, kHitSequence);
  r.stamp() = u32{r.clock()};
}

void PlayerRestoreMotion(Env& g, Guest<LevelRecord> /*self*/) {
  const ActorRecord p = g[CurrentActor(g)];
  // The current position is copied into both matrices before they are marked as changed.
  for (u32 k = 0; k < 3; ++k) p.position_b()[k] = f32{p.position()[k]};
  for (u32 k = 0; k < 3; ++k) p.position_a()[k] = f32{p.position_b()[k]};
  g.Call(sym::game::MatrixMarkChanged, p.matrix_b().Address());
  g.Call(sym::game::MatrixMarkChanged, p.matrix_a().Address());
  g.Call(sym::game::ApplyObjectAction, p.Address(), kRestoreAction);
  // Read after the action is applied, so flag changes it makes are kept apart from these two bits.
  // A value of 6 becomes 3: bit 4 is dropped and bit 1 added.
  p.flags() = (u32{p.flags()} & ~kMotionFlagCleared) | kMotionFlagSet;
}

// Meant to be called repeatedly while the player stands at the entry spot. The first call starts
// the fade and returns; later calls wait for it to end, then place the camera and advance the
// stage.
void StartObjectCameraShot(Env& g, Guest<LevelRecord> self) {
  const ActorRecord p = g[CurrentActor(g)];
  if (u32{p.id()} != kEntryLocation || u32{p.spot()} != kEntrySpot) return;
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  if (g[kStageActorShotStarted] == 0) {
    g.Call(sym::game::ApplyFlagGroupB, camera, 0u, s32{1});
    p.marker() = kAllFlags;
    g.Call(sym::game::ScreenFadeStartMode1, kEntryFadeMs, s32{0});
    g[kStageActorShotStarted] = 1;
    return;
  }
  // A nonzero result means the fade is still running. The stage test keeps the shot from being
  // repeated once the actor has left stage 11, as the started flag stays set.
  if (g.Call(sym::game::AudioFrameAndClock) != 0 || g[self].stage() != kEntryMode) return;
  {
    GuestFrame locals(g, self.address, CameraFrame::kSize);
    const u32 frame = locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize);
    // The frame is fetched before the camera steps, and the nudge then works with it.
    g.Call(sym::game::CameraGetFrame, camera, frame);
    g.Call(sym::game::CameraStep, camera, -45.0f, 15.0f, 133.0f);
    NudgeCamera(g, camera, Guest<CameraFrame>{frame}, g[kPatchWeight90], g[kPatchWeight10],
                g[kEntryShotZoom]);
  }
  g.Call(sym::game::CameraSetTarget, camera, s32{0});
  // Last, since leaving stage 11 closes the way to the camera steps above.
  g.Call(sym::game::LevelAdvanceStage11, self.address);
}

namespace {

// The creation routine and hooks are cdecl and take the run argument; the others take the level
// record as the thiscall object.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CreateStageActor),
    QV_SYMBOL_ROW(Cdecl, game::CreateStageActorUnwind),
    QV_SYMBOL_ROW(Cdecl, game::StageActorFrameHook),
    QV_SYMBOL_ROW(Cdecl, game::StageActorCellSoundHook),
    QV_SYMBOL_ROW(Thiscall, game::StageActorRunSequence),
    QV_SYMBOL_ROW(Thiscall, game::StageActorSetSequence),
    QV_SYMBOL_ROW(Thiscall, game::StageActorSequenceHit),
    QV_SYMBOL_ROW(Thiscall, game::PlayerRestoreMotion),
    QV_SYMBOL_ROW(Thiscall, game::StartObjectCameraShot),
};

}  // namespace
}  // namespace qv::game
