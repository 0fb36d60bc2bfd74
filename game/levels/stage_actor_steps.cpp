/*
 * Moves a level's actor through an entry (stage 12) and an active part (stage 13), one step per
 * call, with its state kept in guest memory. StageActorStep picks a handler from the record's
 * stage and slot through two jump tables, then passes the resulting matrix to the current model
 * and the position to the object in restart_object. The entry handlers clamp the position every
 * frame and move on only once their model has finished. Rise and advance share one sway word,
 * which the first raises and the second lowers. Active handlers wait for a fade and a camera
 * set-up, and the volley handler fills the level's entries.
 */
#include "game/levels/stage_actor_steps.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/camera/frame_nudge.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kFirstPhase = 0;
constexpr u32 kRisingState = 4;
constexpr u32 kSinkingState = 8;
// Doubles as the state StageActorFireVolley switches back to after a volley, so a new value here
// changes both places.
constexpr u32 kAdvancingState = 0;
constexpr u32 kAfterSinkState = 2;
constexpr u32 kFirstSpread = 0;
constexpr s32 kActiveMode = 13;
constexpr u32 kShotId = 0x7100020;
constexpr f32 kRiseSwayTurn = -0.15f;
constexpr f32 kAdvanceSwayTurn = 0.1f;
constexpr s32 kEntryMode = 12;
// Compared with the slot as an unsigned number, so a slot of -1 becomes 0xFFFFFFFF and falls
// outside the range too.
constexpr u32 kLastState = 8;
constexpr s32 kSetUpFadeMs = 500;
constexpr u32 kHiddenChildId = 0x40000CC;
constexpr s32 kFollowTarget = 1;
constexpr u32 kActorTransformState = 301;
constexpr u32 kVolleyGapMs = 50;
constexpr s32 kSpreadPhase = 1;
constexpr s32 kAimedPhase = 2;
constexpr s32 kFirstShotDelayMs = 400;
constexpr s32 kSpreadDelayStepMs = 500;
constexpr u32 kFiredState = 3;
constexpr u32 kLastSpreadShot = 3;
constexpr u32 kTrackedSelector = 4;
constexpr f64 kSpreadStep = 10.0;
// Room for two points of three floats: the aim and, right after it, the tracked vector.
constexpr u32 kVolleyLocals = 24;

// The case labels of the two state switches, in the order of their addresses.
constexpr std::array<u32, 5> kEntryLabels = {0xAF100, 0xAF10A, 0xAF114, 0xAF11E, 0xAF126};
// The enumerators are positions in kEntryLabels, so the two lists must keep the same order.
enum EntryCase : u32 { kRise, kAdvance, kSink, kWaitSpreads, kEntryNothing };
constexpr std::array<u32, 9> kActiveLabels = {0xAF05B, 0xAF079, 0xAF08B, 0xAF09D, 0xAF0A7,
                                              0xAF0B1, 0xAF0BB, 0xAF0C5, 0xAF0CD};
// Positions in kActiveLabels, to be kept in step with it; kActiveNothing has no case in
// RunActiveState and ends in its default.
enum ActiveCase : u32 {
  kApproachAndAttack,
  kApproachAndVolley,
  kApproachAndBurst,
  kResurface,
  kSubmerge,
  kVanish,
  kReactToHit,
  kDropObject,
  kActiveNothing,
};

// Looks up the model for phase 0 in the given state, not the current one. The handlers ask only
// after clamping, so both the movement and the model have to be done before the state changes.
bool ModelFinished(Env& g, Guest<LevelRecord> self, u32 state) {
  return g.Call(sym::game::HandleIsFlagSet, u32{g[self].object_table()},
                DisplayHandle(g, self, kFirstPhase, state)) != 0;
}
// The first phase's start position, component k.
f32 FirstStart(const Env& g, u32 k) {
  // The floats are packed, so k = 1 reads the start y at byte 4 and k = 2 the start z at byte 8.
  return g.Load<f32>(kDisplayStartPositions + 4 * k);
}
// Restarts the level object held in the word and forgets it.
void RestartHeld(Env& g, auto word) {
  // The parameter stands for the guest field itself, so setting it to 0 clears the record. A field
  // that is already 0 makes this a no-op, which lets callers skip the check.
  if (word == 0) return;
  g.Call(sym::game::SimBodyRestartThunk, u32{word});
  word = 0;
}
// To be called after the position has been written; the three entry handlers do so on clamped
// frames as well.
void MarkMoved(Env& g, Guest<LevelRecord> self) {
  g.Call(sym::game::MatrixMarkChanged, g[self].display_matrix());
}

// The first active frame's fade and the removal of the hidden child and its object; a level
// without that child skips the removal.
void StartActiveMode(Env& g) {
  g.Call(sym::game::ScreenFadeStartMode1, kSetUpFadeMs, s32{0});
  // Set before the search for the child, so a level without it still counts as started and does
  // not start the fade again on the next frame.
  g[kStageActorActiveStarted] = 1;
  const WorldRoot run = g[CurrentWorldRoot(g)];
  const u32 list = run.child_list_owner().Get().address;
  const u32 child = g.Call(sym::game::ChildListFindById, list, kHiddenChildId);
  if (child == 0) return;
  const ChildListNode node = g[Guest<ChildListNode>{child}];
  // The node names the object to remove, so the object goes first, while the node is still in the
  // list.
  g.Call(sym::game::ObjectTableRemove, run.object_table().Get().address, u32{node.target()});
  g.Call(sym::game::ChildListRemoveById, list, u32{node.id()});
}

// The camera set-up once the fade has ended, which activates the actor.
void SetUpActiveCamera(Env& g, Guest<LevelRecord> self) {
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  const ActorRecord player = g[CurrentActor(g)];
  g.Call(sym::game::CameraSetTarget, camera, kFollowTarget);
  {
    GuestFrame locals(g, self.address, CameraFrame::kSize);
    const u32 frame = locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize);
    // Read before CameraStep, so NudgeCamera below gets the frame as it was before the step.
    g.Call(sym::game::CameraGetFrame, camera, frame);
    g.Call(sym::game::CameraStep, camera, f32{player.position()[0]}, f32{player.position()[1]},
           f32{player.position()[2]});
    NudgeCamera(g, camera, Guest<CameraFrame>{frame}, g[kPatchWeight90], g[kSplitBucketNumerator],
                g[kApproachCutZoom]);
  }
  g.Call(sym::game::CameraSetMode1, camera);
  // The float at +300 is cleared: 0.0 has the bits of 0.
  player.marker() = 0;
  g.Call(sym::game::CameraControllerUpdate, camera);
  g.Call(sym::game::CopyTransformState, player.Address(), kActorTransformState);
  g.Call(sym::game::LevelSignalStage13, self.address);
}

void RunActiveState(Env& g, Guest<LevelRecord> self, u32 state) {
  const u32 x = self.address;
  switch (JumpTableCase(g, kActiveStepTable, state, kActiveLabels)) {
    case kApproachAndAttack:
      g.Call(sym::game::LevelPatrolStep, x);
      // The timeout step runs only on frames where the box check returns non-zero.
      if (g.Call(sym::game::LevelCheckActorBoxes, x) != 0)
        g.Call(sym::game::LevelStepAfterTimeout, x);
      break;
    case kApproachAndVolley:
      g.Call(sym::game::LevelPatrolStep, x);
      StageActorFireVolley(g, self);
      break;
    case kApproachAndBurst:
      g.Call(sym::game::LevelPatrolStep, x);
      g.Call(sym::game::LevelStartDrop, x);
      break;
    case kResurface:
      g.Call(sym::game::LevelRiseToModeHeight, x);
      break;
    case kSubmerge:
      g.Call(sym::game::LevelSinkToPreviousMode, x);
      break;
    case kVanish:
      g.Call(sym::game::LevelCheckModeTwoSlot, x);
      break;
    case kReactToHit:
      g.Call(sym::game::LevelAdvanceMode, x);
      break;
    case kDropObject:
      StageActorDropLevelObject(g, self);
      break;
    default:
      break;
  }
}

// The phase-1 spread of shot b: 10 b units along the axis the player's tracked vector
// points along, none when it points along none.
void SpreadAlongTrackedAxis(Env& g, u32 b, u32 aim, u32 tracked) {
  const Real c = Load(g, g[kFloatOne]);
  const f64 tolerance = g[kRetreatNear];
  // Compares with +c or -c depending on the sign. With c = 1 and a tolerance of 0.01, -1.005
  // counts as -1, while 1.02 and 0.7 match nothing.
  const auto near = [&](u32 k, f64 sign) {
    const Real t = Load(g, g.Load<f32>(tracked + 4 * k));
    return Abs(sign > 0 ? t - c : t + c).value() < tolerance;
  };
  // Shot 0 gets a step of 0 and stays on the aim point; shot 3 is moved by 30.
  const f64 step = kSpreadStep * static_cast<f64>(b);
  const auto shift = [&](u32 k, f64 by) {
    g.Store<f32>(aim + 4 * k, (Load(g, g.Load<f32>(aim + 4 * k)) + by).Single());
  };
  // Only x and z are tested, x first, and the chain stops at the first match, so one call shifts
  // at most one component.
  if (near(0, 1.0)) {
    shift(0, step);
  } else if (near(0, -1.0)) {
    shift(0, -step);
  } else if (near(2, 1.0)) {
    shift(2, step);
  } else if (near(2, -1.0)) {
    shift(2, -step);
  }
}

// Steps 2 to 4 by the mode; false when the entry switch jumped away.
bool RunStates(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // A copy taken before the handlers run: when StageActorAdvance sets stage 13, this call still
  // ends in the entry branch and the active set-up starts on the next step.
  const s32 mode = r.stage();
  const u32 state = static_cast<u32>(s32{r.slot()});
  if (mode == kEntryMode) {
    // Returning true skips the handlers but still lets StageActorStep update the matrix.
    if (state > kLastState) return true;
    switch (JumpTableCase(g, kEntryStepTable, state, kEntryLabels)) {
      case kRise:
        StageActorRise(g, self);
        break;
      case kAdvance:
        StageActorAdvance(g, self);
        break;
      case kSink:
        StageActorSink(g, self);
        break;
      case kWaitSpreads:
        g.Call(sym::game::LevelRunEntriesAndLaunch, self.address);
        break;
      case kJumpedAway:
        // Makes StageActorStep return at once, without touching the matrix or the held object.
        return false;
      default:
        break;
    }
    return true;
  }
  if (mode != kActiveMode) return true;
  // The set-up takes at least two frames: the first only starts the fade, later ones poll the
  // clock call until it returns 0. Once the level is signalled the poll is no longer made.
  if (g[kStageActorActiveStarted] == 0) {
    StartActiveMode(g);
  } else if (r.signalled() == 0 && g.Call(sym::game::AudioFrameAndClock) == 0) {
    SetUpActiveCamera(g, self);
  }
  // Slot and signal are read again because the set-up above may have changed them; if the signal
  // is now up, the first active handler runs in this same frame.
  const u32 now = static_cast<u32>(s32{r.slot()});
  if (r.signalled() != 0 && now <= kLastState) RunActiveState(g, self, now);
  return true;
}

}  // namespace

void StageActorStep(Env& g, Guest<LevelRecord> self) {
  g.Call(sym::game::StartObjectCameraShot, self.address);
  if (!RunStates(g, self)) return;
  const LevelRecord r = g[self];
  g.Call(sym::game::MatrixFaceActorScaled, self.address, r.display_matrix());
  // The handle is looked up after the handlers, so a model they have just switched to receives
  // this frame's matrix.
  g.Call(sym::game::HandleSetMatrix, u32{r.object_table()}, CurrentDisplayHandle(g, self),
         r.display_matrix());
  // Tested last, so an object cloned by the rise is placed in the same frame and one just dropped
  // is left alone.
  if (r.restart_object() != 0) {
    g.Call(sym::game::LevelObjectSetTransform, u32{r.level_objects()}, u32{r.restart_object()},
           r.display_position().Address());
  }
}

void StageActorRise(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  auto y = r.display_position()[1];
  y = (Load(g, y) + Load(g, g[kPatchFactorSix])).Single();
  if (r.stage_object() != 0) {
    // Comes before the clamp: on a frame stepping from 11 to 14 under a limit of 12, the position
    // passed here still reads 14.
    g.Call(sym::game::LevelObjectSetTransform, u32{r.level_objects()}, u32{r.stage_object()},
           r.display_position().Address());
  }
  const f32 limit = (Load(g, g[kSplitBucketNumerator]) + Load(g, FirstStart(g, 1))).Single();
  // At the limit the next step overshoots again, so the clamp and the question to the model repeat
  // each frame until the model has finished.
  if (y > limit) {
    y = limit;
    if (ModelFinished(g, self, kRisingState)) {
      g.Call(sym::game::LevelSwitchDisplaySlot, self.address, kSinkingState);
      RestartHeld(g, r.stage_object());
      const u32 object = g.Call(sym::game::LevelObjectCloneById, u32{r.level_objects()}, kShotId);
      // Stored even when the clone returns 0, which the later steps read as no object held.
      r.restart_object() = object;
      if (object != 0) g.Call(sym::game::SimBodyClearThunk, object);
    }
  }
  MarkMoved(g, self);
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  GuestFrame locals(g, self.address, CameraFrame::kSize);
  const u32 frame = locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize);
  g.Call(sym::game::CameraGetFrame, camera, frame);
  const f32 sway = g[kStageActorSway];
  const f32 eye_y = g[Guest<CameraFrame>{frame}].eye_y();
  // Equal heights count as reached. With a step of 0.25 and a limit of 0.5 the camera turns on two
  // frames and then stops.
  if (!(f32{y} < eye_y) && sway < g[kStageActorSwayLimit]) {
    g.Call(sym::game::CameraApplyValueA, camera, kRiseSwayTurn);
    g[kStageActorSway] = (Load(g, sway) + Load(g, g[kStageActorRiseSway])).Single();
  }
}

void StageActorAdvance(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  auto z = r.display_position()[2];
  z = (Load(g, z) + Load(g, ModeConstants(g, 0).patrol_speed())).Single();
  const f32 line = FirstStart(g, 2);
  if (z > line) {
    z = line;
    if (ModelFinished(g, self, kAdvancingState)) {
      // Ends the entry: from the next step on, RunStates takes the active branch.
      r.stage() = kActiveMode;
      RestartHeld(g, r.restart_object());
      g.Call(sym::game::LevelResetDisplay, self.address);
    }
  }
  MarkMoved(g, self);
  const f32 sway = g[kStageActorSway];
  // Undoes the sway left by the rise, turning the other way: 0.25 with a step of 0.125 gives two
  // turns, and at zero they stop.
  if (sway > g[kFloatZero]) {
    g.Call(sym::game::CameraApplyValueA, CurrentCameraControllerUnchecked(g).address,
           kAdvanceSwayTurn);
    g[kStageActorSway] = (Load(g, sway) - Load(g, g[kOverlayWidthFraction])).Single();
  }
}

void StageActorSink(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  auto y = r.display_position()[1];
  // The first phase's rise speed is subtracted here, so it also sets how fast the actor sinks.
  y = (Load(g, y) - Load(g, ModeConstants(g, 0).rise_speed())).Single();
  const f32 floor = FirstStart(g, 1);
  if (y < floor) {
    y = floor;
    if (ModelFinished(g, self, kSinkingState)) {
      g.Call(sym::game::LevelLaunchEntries, self.address, kFirstSpread);
      g.Call(sym::game::LevelSwitchDisplaySlot, self.address, kAfterSinkState);
    }
  }
  MarkMoved(g, self);
}

void StageActorFireVolley(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const u32 now = r.clock();
  const s32 phase = r.mode();
  // The difference is unsigned: 50 ms is too early and 51 fires, and a clock behind the stamp
  // wraps to a huge gap and fires as well.
  if (now - u32{g[r.entry(0)].launched()} > kVolleyGapMs && r.drop_ready() != 0) {
    // Other phases leave drop_ready set, so the request is still there when the phase changes.
    if (phase != kSpreadPhase && phase != kAimedPhase) return;
    GuestFrame locals(g, self.address, kVolleyLocals);
    const u32 aim = locals.Local(4 + kVolleyLocals, Vec3::kSize);
    const u32 tracked = locals.Local(4 + Vec3::kSize, Vec3::kSize);
    for (u32 b = 0; b < LevelRecord::kEntries; ++b) {
      const LevelEntry shot = g[r.entry(b)];
      if (phase == kAimedPhase) {
        // Only shot 0 gets the delay and a new stamp; shots 1 to 4 get 0 and keep their old
        // stamps.
        shot.strength() = b == 0 ? kFirstShotDelayMs : 0;
        if (b == 0) shot.launched() = now;
      } else {
        shot.strength() = kSpreadDelayStepMs * static_cast<s32>(b);
      }
      shot.active() = 1;
      shot.state() = kFiredState;
      if (phase == kSpreadPhase) shot.launched() = now;
      // Fetched anew for each shot, because the offset or spread below overwrites aim; otherwise
      // the shifts would add up from shot to shot.
      g.Call(sym::game::GetPlayerNodePosition, self.address, aim);
      if (phase == kAimedPhase) {
        if (b >= 1) g.Call(sym::game::OffsetPointRandomly, self.address, aim, b, aim);
      } else {
        g.Call(sym::game::GetMoveDirection, CurrentActor(g).address, tracked, kTrackedSelector);
        SpreadAlongTrackedAxis(g, b, aim, tracked);
      }
      for (u32 k = 0; k < 3; ++k) shot.target()[k] = g.Load<f32>(aim + 4 * k);
    }
    r.drop_ready() = 0;
    return;
  }
  // Reached without a request, or with one still inside the 50 ms gap. The state changes only once
  // entry 3 is inactive and the current model has finished.
  if (g[r.entry(kLastSpreadShot)].active() != 0) return;
  if (g.Call(sym::game::HandleIsFlagSet, u32{r.object_table()}, CurrentDisplayHandle(g, self)) == 0)
    return;
  g.Call(sym::game::LevelSwitchDisplaySlot, self.address, kAdvancingState);
  // A phase 2 volley keeps its object through the switch.
  if (phase == kSpreadPhase) RestartHeld(g, r.restart_object());
}

void StageActorDropLevelObject(Env& g, Guest<LevelRecord> self) {
  // Touches restart_object only; stage_object is released by the rise.
  RestartHeld(g, g[self].restart_object());
}

namespace {

// Each handler is registered under its symbol with the record as its this pointer, so guest code
// calling that address lands here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageActorStep),
    QV_SYMBOL_ROW(Thiscall, game::StageActorRise),
    QV_SYMBOL_ROW(Thiscall, game::StageActorAdvance),
    QV_SYMBOL_ROW(Thiscall, game::StageActorSink),
    QV_SYMBOL_ROW(Thiscall, game::StageActorFireVolley),
    QV_SYMBOL_ROW(Thiscall, game::StageActorDropLevelObject),
};

}  // namespace
}  // namespace qv::game
