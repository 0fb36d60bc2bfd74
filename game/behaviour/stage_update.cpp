/*
 * Advances one stage controller by a single update. StageControllerUpdate reads the stage number,
 * maps it to a block through a jump table and runs that block's handler, and handlers move the
 * machine on by writing a new stage. All state lives in guest memory, in the controller and a few
 * stage globals, so a write made through a view such as c is seen at once by the routines called
 * next. Timed stages measure from the stage stamp, which handlers refresh only at chosen points.
 * StageControllerAudioStage3 and StageControllerAudioStage4 change the stage together with the
 * audio state.
 */
#include <array>

#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/camera/frame_nudge.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using namespace stage;

// The blocks of the stage machine, in the order the routine lists them.
constexpr std::array<u32, 8> kStageBlocks = {0x7BEBB, 0x7BF4E, 0x7BFC8, 0x7C215,
                                             0x7C2F1, 0x7C332, 0x7C33F, 0x7C3B2};
// Each value is an index into kStageBlocks, so the two lists must keep the same order. These are
// not stage numbers: the planted table decides which block a stage runs.
enum StageBlock : u32 {
  kAreaReached,
  kCameraHold,
  kStretch,
  kPlayStart,
  kPlay,
  kSequenceOnly,
  kPreRoll,
  kSettle
};

constexpr u32 kStageCount = 8;
constexpr u32 kHoldChild = 0x4000001;
constexpr u32 kCameraStretchMode = 3;
constexpr u32 kStretchStarted = 1000;
constexpr u32 kLiftsWake = 4001;
constexpr u32 kStretchEnds = 8001;
constexpr u32 kSettleTime = 1801;
constexpr u32 kPreRollSteps = 80;
// Marks the stretch stamp as used up, as distinct from 0, which means not yet started.
constexpr u32 kFinished = 0xFFFFFFFF;

void Stamp(Env& g, Guest<StageController> self) {
  g[self].stage_stamp() = Clock(g);
}

// Unsigned subtraction keeps the distance right when the clock wraps: stamp 0xFFFFFFFB and clock 5
// give 10.
u32 Since(Env& g, u32 stamp) {
  return Clock(g) - stamp;
}

void HoldFocusForCamera(Env& g) {
  const ActorRecord focus = g[CurrentActor(g)];
  // A marker that is already set is left alone; only a zero one is taken for the camera.
  if (focus.marker() == 0) focus.marker() = static_cast<s32>(kHeldByCamera);
}

// The angle phase the pre-step turns the group to: (trunc(angle) + 40) mod 90 above 79.
bool AtRestPhase(Env& g, Guest<StageController> self) {
  // Truncation comes first, so 39.9 becomes 39 and gives 79, not at rest, while 40.0 gives 80 and
  // is. 49.9 still gives 89, but 50.0 gives 90, which wraps to 0.
  const s32 n = cpu::TruncateToInt<int32_t>(f32{g[self].angle()});
  const s32 phase = cpu::Divide<s32>(g.ctx, g.mem, static_cast<s64>(n) + 40, 90,
                                     sym::game::StageControllerUpdate.address)
                        .remainder;
  return phase > 79;
}

// Leaves play for stage 6 once the focus is busy and the clip found for the current actor has its
// flag set. On either early return the stage stays at 4 and play carries on.
void PreStep(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  if (!FocusBusy(g)) return;
  const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, CurrentActor(g).address);
  if (!FlagSet(g, self, handle)) return;
  StageControllerRestart(g, self);
  c.busy() = 1;
  // Turns the group within this one update until it reaches the rest phase. Progress depends on
  // StageControllerRotate changing the angle, and group_state is put back to 0 before each turn.
  // The busy flag is up for the whole loop.
  while (!AtRestPhase(g, self)) {
    if (c.group_state() != 0) c.group_state() = 0;
    StageControllerRotate(g, self);
  }
  c.busy() = 0;
  c.stage() = 6;
  Stamp(g, self);
}

void AreaReached(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  // Until the current actor carries the id of lift 0, the handler changes nothing and the stage
  // waits.
  if (g[CurrentActor(g)].id() != LiftOf(g, self, 0).id()) return;
  for (u32 i = 0; i < StageController::kGroup; ++i) StopAnimation(g, self, c.group()[i]);
  // CameraHold does not stamp again, so this moment is also the origin for the times Stretch
  // measures.
  Stamp(g, self);
  c.stage() = 1;
  const u32 child = FindChild(g, self, kHoldChild);
  if (child != 0) g[Guest<ChildListNode>{child}].motion_flag() = 0;
}

void CameraHold(Env& g, Guest<StageController> self) {
  g.Call(sym::game::ScreenFadeStartMode1, 500u, 0u);
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  g.Call(sym::game::ApplyFlagGroupB, camera, 0u, 1);
  g.Call(sym::game::NodeHelperThunk, camera, 300.0f);
  HoldFocusForCamera(g);
  g[kStageFirstCut] = 0;
  g[kStageSecondCut] = 0;
  // Zero arms the camera step in Stretch again; without this a second pass would find the old
  // stamp or kFinished and skip it.
  g[kStageStretchStamp] = 0;
  StageControllerAudioStage3(g, self);
}

// The stretch stamp goes from 0, to the clock value at the first camera step, to kFinished after
// the second. Lifts and the end of the stage are timed apart from it, by the stage stamp.
void Stretch(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  GuestFrame locals(g, self.address, CameraFrame::kSize);
  const u32 f = locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize);
  g.Call(sym::game::CameraGetFrame, camera, f);
  const u32 audio = g.Call(sym::game::AudioFrameAndClock);
  const u32 clock = Clock(g);
  if (g[kStageStretchStamp] == 0 && audio == 0) {
    g.Call(sym::game::CameraStep, camera, 305.0f, -5.0f, -525.0f);
    NudgeCamera(g, camera, Guest<CameraFrame>{f}, g[kCameraThreeQuarterTurnDegrees],
                g[kStageStretchPitch], g[kStageStretchDistance]);
    HoldFocusForCamera(g);
    g[kStageStretchStamp] = clock;
  }
  // Read after the block above may have set it, so on that update the distance is 0 and the second
  // step waits. A stamp of 5000 lets it run from 6000 on.
  const u32 s = g[kStageStretchStamp];
  if (s != 0 && s != kFinished && clock - s >= kStretchStarted) {
    // While the camera is already in this mode the stamp is kept, so the test is made again on the
    // next update.
    if (g.Call(sym::game::CameraGetMode, camera) != kCameraStretchMode) {
      g.Call(sym::game::ApplyFlagGroupA, camera, 180.0f, 0.0f, 0.0f, 40.0f);
      g[kStageStretchStamp] = kFinished;
    }
  }
  // Runs on each update past this time, but changes only lifts still in state 5. Lift 0 is left
  // out.
  if (clock - c.stage_stamp() >= kLiftsWake) {
    for (u32 lift = 1; lift < StageController::kLifts; ++lift) {
      if (LiftOf(g, self, lift).state() == 5) LiftOf(g, self, lift).state() = 3;
    }
  }
  // The second clip's flag ends the stage early, and the time limit ends it regardless. With a
  // stage stamp of 1000, lifts change from 5001 and the stage ends at 9001 at the latest.
  if (FlagSet(g, self, c.group()[1]) || clock - c.stage_stamp() >= kStretchEnds) {
    c.sequence() = 12;
    c.stage() = 2;
    for (u32 i = 0; i < StageController::kGroup; ++i) SetInWorld(g, self, c.group()[i], 0);
  }
  // Runs after the block above, so sequence 12 is already in effect on the update that leaves the
  // stage.
  StageControllerRunSequence(g, self);
  StageControllerRunLifts(g, self);
}

void PlayStart(Env& g, Guest<StageController> self) {
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  // Waits for the camera to leave the stretch mode; until then neither the marker nor the stage is
  // touched.
  if (g.Call(sym::game::CameraGetMode, camera) == kCameraStretchMode) return;
  g.Call(sym::game::ApplyFlagGroupA, camera, 0.0f, -5.0f, -15.0f, 40.0f);
  g.Call(sym::game::CameraSetMode1, camera);
  g.Call(sym::game::SetSelectionWordThunk, camera, 1u);
  g[CurrentActor(g)].marker() = 0;
  g.Call(sym::game::NodeHelperThunk, camera, 300.0f);
  g.Call(sym::game::CameraControllerUpdate, camera);
  g.Call(sym::game::CopyTransformState, CurrentActor(g).address, 29u);
  StageControllerRunMarkers(g, self);
  StageControllerUpdateMarkers(g, self);
  StageControllerRunLifts(g, self);
  StageControllerRunSequence(g, self);
  // Comes last, so stage 4 and the changed lift and marker states are first acted on by the next
  // update.
  StageControllerAudioStage4(g, self);
}

void Play(Env& g, Guest<StageController> self) {
  StageControllerRunMarkers(g, self);
  StageControllerUpdateMarkers(g, self);
  StageControllerRunLifts(g, self);
  // Tested before the sequence runs, so a change to or from 8 made by StageControllerRunSequence
  // affects turning one update later.
  if (g[self].sequence() != 8) StageControllerRotate(g, self);
  StageControllerRunSequence(g, self);
  StageControllerRunPieces(g, self);
}

void PreRoll(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  StageControllerRunMarkers(g, self);
  StageControllerUpdateMarkers(g, self);
  StageControllerRunLifts(g, self);
  StageControllerRunSequence(g, self);
  StageControllerRunPieces(g, self);
  c.busy() = 1;
  // Makes 80 turns in one update with busy raised, then hands over to stage 0, so this block runs
  // once per entry.
  for (u32 i = 0; i < kPreRollSteps; ++i) StageControllerRotate(g, self);
  c.busy() = 0;
  c.stage() = 0;
}

void Settle(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  StageControllerRunPieces(g, self);
  StageControllerRunLifts(g, self);
  // The stamp is not renewed here. One of 2000 ends the stage at 3801.
  if (Since(g, c.stage_stamp()) >= kSettleTime) {
    c.stage() = 4;
    g.Call(sym::game::NodeHelperThunk, CurrentCameraControllerUnchecked(g).address, 300.0f);
  }
}

}  // namespace

void StageControllerUpdate(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  if (c.stage() == 4) {
    // In stage 4 a zero word stops the whole update, pre-step included.
    if (g[CurrentActor(g)].word326() == 0) return;
    PreStep(g, self);
  }
  // Read again after PreStep, which may have moved the stage to 6; that stage then runs in this
  // same update.
  const u32 stage = c.stage();
  // Keeps the table lookup within its eight entries.
  if (stage >= kStageCount) return;
  switch (JumpTableCase(g, kStageStageTable, stage, kStageBlocks)) {
    case kAreaReached:
      AreaReached(g, self);
      break;
    case kCameraHold:
      CameraHold(g, self);
      break;
    case kStretch:
      Stretch(g, self);
      break;
    case kPlayStart:
      PlayStart(g, self);
      break;
    case kPlay:
      Play(g, self);
      break;
    case kSequenceOnly:
      StageControllerRunSequence(g, self);
      break;
    case kPreRoll:
      PreRoll(g, self);
      break;
    case kSettle:
      Settle(g, self);
      break;
    default:
      break;
  }
}

void StageControllerAudioStage3(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  c.sequence() = 11;
  c.stage() = 3;
  AudioState(g, 22);
}

void StageControllerAudioStage4(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  c.stage() = 4;
  AudioState(g, 23);
  // Only the early cycles reset lift 1 and the marker phase; later ones keep what they had.
  if (c.cycle() <= 1) {
    LiftOf(g, self, 1).state() = 2;
    c.marker_phase() = 3;
  }
  Stamp(g, self);
}

u32 StageControllerGetPosition(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  // Stage 0 reports position 0 without asking the first variant's clip.
  return c.stage() == 0 ? 0 : GetPosition(g, self, c.variants()[0]);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageControllerUpdate),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerAudioStage3),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerAudioStage4),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerGetPosition),
};

}  // namespace
}  // namespace qv::game
