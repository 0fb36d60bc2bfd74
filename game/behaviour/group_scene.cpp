/*
 * Puts the controller's scene into its starting arrangement and answers two smaller needs, a
 * facing test and a hit on the focus. Restart is the full path: it first undoes what the current
 * state had out, then calls ResetScene to hide and clear the objects and AimSlots to place the
 * slots, and only then sets state, cycle and spinners. Its order matters because ResetScene sets
 * the state to 0 and hides the main objects. Handles and matrices that come back as 0 are skipped,
 * so a level may lack some objects.
 */
#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_frame.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace group;

// The anchor's point 95, the one the reset turns the main objects toward.
constexpr u32 kAnchorPoint = 95;
constexpr u32 kAnchorPointOffset = 16404;
constexpr f32 kSlotFloor = 295.0f;
constexpr u32 kTurnRange = 260;
constexpr u32 kVector = 12;

// Detaches the component only when the piece is in one of the live states, 1 to 5, so an idle
// piece isn't detached again. The state ends at 0 in either case.
void ClearPiece(Env& g, u32 component, u32 state_at) {
  const u32 state = g.Load<u32>(state_at);
  if (state >= 1 && state <= 5) g.Call(sym::game::ComponentRefDetach, component);
  g.Store<u32>(state_at, 0);
}

}  // namespace

void GroupControllerResetScene(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  GuestFrame frame(g, self.address, 2 * kVector);
  const u32 t = frame.Local(4 + kVector, kVector);
  const u32 d = frame.Local(4 + 2 * kVector, kVector);
  // Without the anchor, or with fewer points than the one read, the objects are not turned.
  const bool turn =
      c.anchor() != 0 && c.anchor_matrix() != 0 && AnchorPoints(g, self) > kAnchorPoint;
  if (turn) {
    g.Call(sym::game::Vec3TransformPoints, t, u32{c.anchor()} + kAnchorPointOffset, 1u,
           u32{c.anchor_matrix()});
    const u32 a = c.anchor_position().Address();
    g.Store<f32>(d, GuestDifference(g, At(g, t, 0), At(g, a, 0)));
    // Taking the anchor's height from itself gives 0, so the direction is level and the main
    // objects turn without tilting toward the point.
    g.Store<f32>(d + 4, GuestDifference(g, At(g, a, 1), At(g, a, 1)));
    g.Store<f32>(d + 8, GuestDifference(g, At(g, t, 2), At(g, a, 2)));
  }
  for (u32 k = 0; k < GroupController::kMains; ++k) {
    const u32 handle = Main(g, self, k);
    SetModelPosition(g, self, handle, c.anchor_position().Address());
    SetInWorld(g, self, handle, 0);
    const u32 m = GetMatrix(g, self, handle);
    if (turn && m != 0) {
      // The new direction has to be in the matrix before RebuildRight runs, and the right vector
      // is then normalised in place.
      g.Call(sym::game::Vec3Normalize, m + Matrix::kAt, d);
      RebuildRight(g, m);
      g.Call(sym::game::Vec3Normalize, m + Matrix::kRight, m + Matrix::kRight);
    }
    if (k != 1 && k != 3) VisitParts(g, self, handle);
  }
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    const GroupBouncer bouncer = GroupBouncerOf(g, self, i);
    const GroupRunner runner = GroupRunnerOf(g, self, i);
    const GroupPieceB b = GroupPieceBOf(g, self, i);
    SetInWorld(g, self, bouncer.handle(), 0);
    SetInWorld(g, self, runner.handle(), 0);
    SetInWorld(g, self, b.handle(), 0);
    SetInWorld(g, self, b.second(), 0);
    bouncer.state() = 0;
    runner.state() = 0;
    ClearPiece(g, b.Address() + GroupPieceB::kComponent, b.state().Address());
    // Each index covers two C pieces, 21 apart: index 4 clears pieces 4 and 25.
    for (const u32 piece : {GroupPieceCAt(self, i), GroupPieceCAt(self, i + 21)}) {
      ClearPiece(g, piece + GroupPieceC::kComponent,
                 g[Guest<GroupPieceC>{piece}].state().Address());
    }
    g.Store<u32>(GroupSound(i), g.Call(sym::game::StopSoundHandle, GroupSound(i), 0u));
  }
  c.state() = 0;
}

// Places each slot at its spinner's object_c, points it toward the anchor and puts it away.
// Restart calls this after ResetScene, and a slot whose spinner object has no position is left
// untouched.
void GroupControllerAimSlots(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  GuestFrame frame(g, self.address, 2 * kVector);
  const u32 p = frame.Local(4 + kVector, kVector);
  const u32 d = frame.Local(4 + 2 * kVector, kVector);
  const u32 a = c.anchor_position().Address();
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupSlot slot = GroupSlotOf(g, self, i);
    // A spinner object the level lacks leaves its slot as it is.
    const u32 from = GetPosition(g, self, GroupSpinnerOf(g, self, i).object_c());
    if (from == 0) continue;
    Copy3(g, p, from);
    // Heights under the limit are replaced by a fixed 295 in the local copy only, so the spinner
    // object itself doesn't move.
    if (At(g, p, 1) < F32(g, kGroupAimFloor)) g.Store<f32>(p + 4, kSlotFloor);
    SetModelPosition(g, self, slot.handle(), p);
    const f32 py = At(g, p, 1);
    const f32 raised = static_cast<f32>(Precise(g, f64{F32(g, kFloatOne)} + f64{py}));
    g.Store<f32>(d, GuestDifference(g, At(g, a, 0), At(g, p, 0)));
    // The upward part comes out as kFloatOne whatever the heights are. It also keeps the vector
    // from being zero when the slot stands right at the anchor, and scale_base is divided by
    // below.
    g.Store<f32>(d + 4, GuestDifference(g, raised, py));
    g.Store<f32>(d + 8, GuestDifference(g, At(g, a, 2), At(g, p, 2)));
    slot.scale_base() = static_cast<f32>(g.Call(sym::game::Vec3Length, d));
    slot.growth() = 0.1f;
    const u32 m = GetMatrix(g, self, slot.handle());
    if (m != 0) {
      for (u32 k = 0; k < 3; ++k) {
        const f64 ratio = Precise(
            g, g.Call(sym::game::Vec3Length, m + Matrix::kAt) / f64{f32{slot.scale_base()}});
        g.Store<f32>(m + Matrix::kAt + 4 * k,
                     static_cast<f32>(Precise(g, f64{At(g, d, k)} * ratio)));
      }
      RebuildRight(g, m);
    }
    PutAway(g, self, slot.handle());
  }
}

void GroupControllerRestart(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  c.escalation() = 0;
  // This must come before ResetScene, which clears the state that tells what was carried. In state
  // 5 with carried at 1 the A pieces still have components to detach, while state 6 has only the
  // one object to put away.
  if (c.carried() > 0) {
    if (c.state() == 5 && c.carried() == 1) {
      PutAway(g, self, c.carried_a());
      for (u32 i = 0; i < GroupController::kPiecesA; ++i) {
        g.Call(sym::game::ComponentRefDetach, GroupPieceAAt(self, i) + GroupPieceA::kComponent);
      }
      c.carried() = 0;
    }
    if (c.state() == 6) {
      PutAway(g, self, c.carried_b());
      c.carried() = 0;
    }
  }
  if (c.state() == 9) {
    g.Call(sym::game::SimBodyRestartThunk, u32{c.level_objects()[0]});
    g.Call(sym::game::SimBodyRestartThunk, u32{c.level_objects()[1]});
  }
  GroupControllerResetScene(g, self);
  GroupControllerAimSlots(g, self);
  c.state() = 1;
  c.state_time() = Clock(g);
  // ResetScene has just hidden every main object, so number 7 must be shown after it.
  SetInWorld(g, self, Main(g, self, 7), 1);
  c.cycle() = 4;
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupSpinner spinner = GroupSpinnerOf(g, self, i);
    if (spinner.node() != 0) {
      g.Call(sym::game::SimBodyRestartThunk, u32{spinner.node()});
      // Forgotten once restarted, so that the pads' release step won't restart the same node.
      spinner.node() = 0;
    }
    // Each spinner gets its own turn of 0 to 259.
    const u32 r = NextRandom(g) % kTurnRange;
    RotateAboutUp(g, self, spinner.object_b(), static_cast<f32>(r));
    SetChannelBit2Clear(g, self, spinner.object_c());
  }
  g[kGroupClosingStep] = 3;
}

// Returns 1 when the direction of the spinner's object_b lies close enough to the line from it to
// main object 7. The dot product over both lengths gives the cosine of the angle, so a larger
// value means a better aim. A missing position or matrix gives 0.
u32 GroupControllerIsFacing(Env& g, Guest<GroupController> self, u32 spinner) {
  const u32 h = GroupSpinnerOf(g, self, spinner).object_b();
  const u32 a = GetPosition(g, self, Main(g, self, 7));
  const u32 b = GetPosition(g, self, h);
  if (a == 0 || b == 0) return 0;
  GuestFrame frame(g, self.address, kVector);
  const u32 d = frame.Local(4 + kVector, kVector);
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(d + 4 * k, GuestDifference(g, At(g, a, k), At(g, b, k)));
  const u32 m = GetMatrix(g, self, h);
  if (m == 0) return 0;
  const u32 at = m + Matrix::kAt;
  const auto product = [&](u32 k) { return Precise(g, f64{At(g, at, k)} * f64{At(g, d, k)}); };
  const f64 dot = Precise(g, Precise(g, product(0) + product(1)) + product(2));
  const f64 lengths =
      Precise(g, f64{g.Call(sym::game::Vec3Length, d)} * f64{g.Call(sym::game::Vec3Length, at)});
  const f64 cosine = Precise(g, dot / lengths);
  // If the two objects share one position the division is 0 by 0, and the NaN fails this test, so
  // the answer is 0.
  return cosine > F64(g, kGroupFacingLimit) ? 1 : 0;
}

void GroupControllerHitFocus(Env& g, Guest<GroupController> self) {
  if (g[CurrentShell(g)].mode() == 2 || g[self].cycle() == 2) return;
  const ActorRecord focus = g[CurrentActor(g)];
  const u32 f = CurrentActor(g).address;
  // Both copies of the position are written before their matrices are marked as changed, so what
  // reacts to the mark finds the new values.
  Copy3(g, focus.position_b().Address(), focus.position().Address());
  Copy3(g, focus.position_a().Address(), focus.position().Address());
  g.Call(sym::game::MatrixMarkChanged, focus.matrix_b().Address());
  g.Call(sym::game::MatrixMarkChanged, focus.matrix_a().Address());
  g.Call(sym::game::ApplyObjectAction, f, 21u);
  // The flags are read after the action, so bits it changed are kept apart from these two: bit 2
  // is cleared and bit 0 set, which turns 6 into 3.
  focus.flags() = (u32{focus.flags()} & ~4u) | 1u;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerResetScene),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerAimSlots),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerRestart),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerIsFacing),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerHitFocus),
};

}  // namespace
}  // namespace qv::game
