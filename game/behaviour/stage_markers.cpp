/*
 * Runs the marker rounds of the stage and puts the stage back to its starting arrangement.
 * marker_phase drives the rounds: wait in area A, bring out three markers, wait for them to be
 * collected or to time out, then do the same with three more in area B. Completing a round writes
 * state 2 to a lift, which the lift code carries out, and lift 2's descent sets the phase that
 * closes area B. stage_stamp is shared by all phases as the start of the current wait. Pieces are
 * cleared by writing state 5, which StageControllerRunPieces turns into a reset.
 */
#include <array>

#include "game/behaviour/facing.h"
#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace stage;

constexpr std::array<u32, 8> kPhaseBlocks = {0x79778, 0x797DB, 0x79A51, 0x79B49,
                                             0x79DD5, 0x79ED7, 0x7A054, 0x7A061};
// The enumerators follow the order of kPhaseBlocks, and marker_phase values are used directly as
// the index, so phase 3 is kAreaBWait and phase 7 is kIdle.
enum PhaseBlock : u32 {
  kEnter,
  kAreaAWait,
  kAreaAOut,
  kAreaBWait,
  kAreaBOut,
  kAreaBDone,
  kRestartPhase,
  kIdle
};
constexpr u32 kPhaseCount = 8;
// The spot of area A the first variant turns to.
constexpr u32 kAimSpot = 29;
constexpr u32 kWaitBase = 20000;
constexpr u32 kWaitPerCycle = 1000;
constexpr u32 kHeldOutside = 8000;
constexpr u32 kMarkersOut = 20000;
constexpr u32 kAreaAWidth = 26;
constexpr u32 kAreaBWidth = 13;

u32 AreaA(Env& g, Guest<StageController> self) {
  return LiftOf(g, self, 0).id();
}
u32 AreaB(Env& g, Guest<StageController> self) {
  return LiftOf(g, self, 1).id();
}

// Retires (state 5) the pieces in play aimed at the spot of the area.
void RetireAimedAt(Env& g, Guest<StageController> self, u32 area, u32 spot) {
  for (u32 j = 0; j < StageController::kPieces; ++j) {
    const StagePiece p = PieceOf(g, self, j);
    // State 0 is left alone because such a piece is already free; writing 5 would send it through
    // a needless reset.
    if (p.area() == area && p.spot() == spot && p.state() != 0) p.state() = 5;
  }
}

void ShowMarker(Env& g, Guest<StageController> self, u32 i, u32 area, u32 width, u32 range) {
  const StageMarker m = MarkerOf(g, self, i);
  // Each range covers its own block of width spots, so the three markers of a round cannot share
  // one. With width 26, ranges 0, 1 and 2 give spots 0–25, 26–51 and 52–77; with width 13 they end
  // at 38.
  const u32 key = NextRandom(g) % width + width * range;
  m.spot() = key;
  // A piece heading for or resting on the new marker's spot is cleared; Launch in turn frees a
  // piece whose spot a marker already holds.
  RetireAimedAt(g, self, area, key);
  // Points at offset 4 of the marker's own record, so the position is written straight into the
  // marker and later calls can take its address.
  const u32 position = self.address + StageController::kMarkerBase + StageMarker::kSize * i + 4;
  // Without a position for the spot, the marker keeps its old state and is not shown, although its
  // spot has already been changed.
  if (!SpotWorldPosition(g, self, area, key, position)) return;
  SetModelPosition(g, self, m.handle(), position);
  SetInWorld(g, self, m.handle(), 1);
  for (u32 k = 0; k < 3; ++k) m.scale()[k] = 1.0f;
  SetScale(g, self, m.handle(), position + 20);
  m.state() = 1;
}

bool WaitedLongEnough(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  // The wait grows with the cycle: 20000 clock units at cycle 0, 23000 at cycle 3. The elapsed
  // time must exceed it, not just equal it.
  const u32 limit = kWaitBase + kWaitPerCycle * static_cast<u32>(s32{c.cycle()});
  return Clock(g) - c.stage_stamp() > limit;
}

// Markers first..first+2 in state 2.
bool AllCollected(Env& g, Guest<StageController> self, u32 first) {
  u32 count = 0;
  for (u32 i = first; i < first + 3; ++i) {
    if (MarkerOf(g, self, i).state() == 2) ++count;
  }
  return count == 3;
}

// The time-out of the three markers from `first`: back to `phase`, markers to reset.
bool TimedOut(Env& g, Guest<StageController> self, u32 first, u32 phase) {
  const StageController c = g[self];
  if (Clock(g) - c.stage_stamp() <= kMarkersOut) return false;
  c.marker_phase() = phase;
  // Restarting the stamp means the next set of markers takes a full wait again.
  c.stage_stamp() = Clock(g);
  for (u32 i = first; i < first + 3; ++i) MarkerOf(g, self, i).state() = 4;
  Cue(g, kCueMarker);
  return true;
}

void Enter(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const u32 id = g[CurrentActor(g)].id();
  if (id != AreaA(g, self) && id != AreaB(g, self)) return;
  c.stage_stamp() = Clock(g);
  // Cycle 1 skips the area A round and goes straight to the wait for area B.
  c.marker_phase() = c.cycle() == 1 ? 3 : 1;
}

void AreaWait(Env& g, Guest<StageController> self, bool inside, u32 next, u32 first, u32 area,
              u32 width) {
  const StageController c = g[self];
  // While the actor is outside, the elapsed time is held at 8000, below any limit from cycle 0
  // upward. On entering at cycle 0 the actor therefore waits 20000 - 8000 = 12000 more, not the
  // full time.
  if (!inside) c.stage_stamp() = Clock(g) - kHeldOutside;
  if (!WaitedLongEnough(g, self)) return;
  c.marker_phase() = next;
  c.stage_stamp() = Clock(g);
  for (u32 r = 0; r < 3; ++r) ShowMarker(g, self, first + r, area, width, r);
  Cue(g, kCueMarker);
}

void AreaAOut(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  // The result can be ignored: a time-out puts these markers in state 4, so the AllCollected test
  // below fails and the function returns.
  TimedOut(g, self, 0, 1);
  if (!AllCollected(g, self, 0)) return;
  // State 2 starts lowering lift 1, and the next phase waits for area B.
  LiftOf(g, self, 1).state() = 2;
  c.marker_phase() = 3;
  c.stage_stamp() = Clock(g);
  Cue(g, kCueAreaDone);
}

void AreaBOut(Env& g, Guest<StageController> self) {
  TimedOut(g, self, 3, 3);
  if (!AllCollected(g, self, 3)) return;
  const StageLift lift = LiftOf(g, self, 2);
  // The phase is not advanced here, so this code runs again while lift 2 descends; testing the
  // state first plays the cue once per descent. The phase moves to 5 when the lift passes through
  // the height window.
  if (lift.state() != 2) Cue(g, kCueAreaDone);
  lift.state() = 2;
  const ActorRecord focus = g[CurrentActor(g)];
  // A marker value that is already set is kept; the hold is written just over zero.
  if (focus.marker() == 0) focus.marker() = static_cast<s32>(kHeldByCamera);
}

void AreaBDone(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const ActorRecord focus = g[CurrentActor(g)];
  if (focus.id() == AreaB(g, self) && c.cycle() > 1) {
    // The actor keeps its spot number and changes area, so pieces aimed at that same number in
    // area A must be cleared.
    focus.id() = AreaA(g, self);
    RetireAimedAt(g, self, AreaA(g, self), focus.spot());
  }
  if (c.cycle() > 1) {
    // From cycle 2 on, this reverses the spot flags and parking that lift 1 applied on reaching
    // the bottom, for area B alone. Cycles 0 and 1 go straight to idle.
    SetSpotFlags(g, self, 1);
    const u32 child = FindChild(g, self, AreaB(g, self));
    if (child != 0) g[Guest<AreaChild>{child}].parked() = 0;
  }
  c.marker_phase() = 7;
}

}  // namespace

void StageControllerPlacePieces(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const u32 home = self.address + StageController::kHome;
  for (u32 i = 0; i < StageController::kVariants; ++i) {
    SetModelPosition(g, self, c.variants()[i], home);
    SetInWorld(g, self, c.variants()[i], i == 0 ? 1 : 0);
  }
  SetClipValue(g, self, c.variants()[2], 2.0f);
  GuestFrame locals(g, self.address, 36);
  const u32 p = locals.Local(16, 12);
  const u32 d = locals.Local(28, 12);
  const u32 diff = locals.Local(40, 12);
  const bool aimed = SpotWorldPosition(g, self, AreaA(g, self), kAimSpot, p);
  if (aimed) {
    // Taking the home height makes the direction level, so the first variant turns without
    // tilting. The distance test further down uses this adjusted point as well.
    g.Store<f32>(p + 4, c.home()[1]);
    g.Store<f32>(d, GuestDifference(g, g.Load<f32>(p), c.home()[0]));
    g.Store<f32>(d + 4, 0.0f);
    g.Store<f32>(d + 8, GuestDifference(g, g.Load<f32>(p + 8), c.home()[2]));
    const u32 m = GetMatrix(g, self, c.variants()[0]);
    if (m != 0) FaceDirection(g, m, d);
  }
  c.sequence() = 0;
  const f32 near = g[kCameraTurnDivisor];
  for (u32 j = 0; j < StageController::kPieces; ++j) {
    const StagePiece piece = PieceOf(g, self, j);
    // A piece in flight is always cleared, wherever it is; the others are cleared when they lie
    // closer than near to the aimed point. If the spot has no position, that second test is
    // skipped.
    if (piece.state() == 2) {
      piece.state() = 5;
      continue;
    }
    if (!aimed) continue;
    for (u32 k = 0; k < 3; ++k) {
      g.Store<f32>(diff + 4 * k, GuestDifference(g, g.Load<f32>(p + 4 * k), piece.position()[k]));
    }
    if (g.Call(sym::game::Vec3Length, diff) < near) piece.state() = 5;
  }
}

void StageControllerRestart(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  c.marker_phase() = 7;
  c.chosen() = 0;
  for (u32 j = 0; j < StageController::kPieces; ++j) {
    if (PieceOf(g, self, j).state() != 0) PieceOf(g, self, j).state() = 5;
  }
  // Run at once, so the pieces marked above are hidden, sent home and freed within this call.
  // Likewise, the lift pass below settles lifts 1 and 2 at the top before anything else relies on
  // them.
  StageControllerRunPieces(g, self);
  LiftOf(g, self, 0).state() = 0;
  LiftOf(g, self, 1).state() = 4;
  LiftOf(g, self, 2).state() = 4;
  StageControllerRunLifts(g, self);
  // Picks the part value by cycle. The table is filled for kVariants entries, so cycle must stay
  // below that and not be negative. The chosen value is applied to all variants, not just the
  // visible one.
  const u32 part = g.Load<u32>(self.address + StageController::kPartValueBase +
                               4 * static_cast<u32>(s32{c.cycle()}));
  for (u32 i = 0; i < StageController::kVariants; ++i) {
    const u32 model = g.Call(sym::game::HandleGetModel, u32{c.table()}, u32{c.variants()[i]});
    g.Call(sym::game::ModelTreeForAllParts, g[CurrentWorldRoot(g)].model_trees().Get().address,
           model, part);
  }
  // Keeps the turning direction but resets the size: a step of 1.5 becomes 0.5 and one of -1.5
  // becomes -0.5.
  c.angle_step() = c.angle_step() > f32{g[kFloatZero]} ? 0.5f : -0.5f;
  if (c.group_state() == 2) c.group_state() = 0;
  g.Call(sym::game::SimBodyRestartThunk, u32{c.node_a()});
  StageControllerAudioStage4(g, self);
  StageControllerPlacePieces(g, self);
  for (u32 i = 0; i < StageController::kMarkers; ++i) {
    MarkerOf(g, self, i).state() = 4;
    SetInWorld(g, self, MarkerOf(g, self, i).handle(), 0);
  }
  c.contact_fired() = 0;
  g.Call(sym::game::NodeHelperThunk, CurrentCameraControllerUnchecked(g).address, 300.0f);
  g[kStageFirstCut] = 0;
  g[kStageSecondCut] = 0;
}

void StageControllerRunMarkers(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  const u32 phase = c.marker_phase();
  if (phase >= kPhaseCount) return;
  const u32 id = g[CurrentActor(g)].id();
  switch (JumpTableCase(g, kStageMarkerTable, phase, kPhaseBlocks)) {
    case kEnter:
      Enter(g, self);
      break;
    case kAreaAWait:
      AreaWait(g, self, id == AreaA(g, self), 2, 0, AreaA(g, self), kAreaAWidth);
      break;
    case kAreaAOut:
      AreaAOut(g, self);
      break;
    case kAreaBWait:
      // Area A counts as inside here too, so the wait for area B already runs while the actor is
      // still in A.
      AreaWait(g, self, id == AreaA(g, self) || id == AreaB(g, self), 4, 3, AreaB(g, self),
               kAreaBWidth);
      break;
    case kAreaBOut:
      AreaBOut(g, self);
      break;
    case kAreaBDone:
      AreaBDone(g, self);
      break;
    case kRestartPhase:
      // Takes one pass to return to phase 0, where entering either area begins a new round.
      c.marker_phase() = 0;
      break;
    case kIdle:
    default:
      break;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageControllerPlacePieces),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerRestart),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerRunMarkers),
};

}  // namespace
}  // namespace qv::game
