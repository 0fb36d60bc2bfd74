/*
 * Runs the level once a frame: it updates the shake, measures the actor's distance from the main
 * object, handles an actor below the drop height, and then runs one handler that a jump table
 * picks by the record's state. State 0 has no handler, a drop sets state 1, and
 * AngleSlotRecordSetState3 and AngleSlotRecordSetState4 move on and update the audio with it. The
 * handlers hold the actor through its marker and release it once the camera goes back. The
 * stations are stepped from the contact handler, after the chain's hit test.
 */
#include <array>

#include "engine/core/image_data.h"
#include "game/behaviour/stage_records.h"
#include "game/camera/frame_nudge.h"
#include "game/commands/child_records.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/levels/angle_slot.h"
#include "game/levels/angle_slot_calls.h"
#include "game/levels/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace angle_slot;

// Listed in the order of the enum below; which state leads to which label is up to the table.
constexpr std::array<u32, 6> kStateLabels = {0xC1036, 0xC10C9, 0xC10FB, 0xC11A2, 0xC11E3, 0xC11ED};
enum StateCase : u32 { kFrameToTarget, kPlay, kCameraBack, kContact, kMainStep, kSetUp };

constexpr u32 kRimChild = 0x40000AF;
constexpr u32 kDropChild = 0x4000001;
constexpr u32 kDropPoint = 39;
constexpr u32 kDropCue = 0x2000028;
constexpr s32 kHeld = 0xFFFF;
constexpr u32 kCameraHeldMode = 3;
constexpr u32 kCopyTransformPoint = 39;
constexpr f32 kCameraSpeed = 20.0f;

// The point of the child's point table the actor drops onto, 0 when the level lacks the
// child, its table or the point.
u32 DropPoint(Env& g, Guest<AngleSlotRecord> self) {
  const u32 node = FindNode(g, self, kDropChild);
  if (node == 0) return 0;
  const u32 motion = g[Guest<ChildListNode>{node}].motion();
  if (motion == 0) return 0;
  const ChildMotion m = g[Guest<ChildMotion>{motion}];
  // The index is 39, so the table needs at least 40 points.
  if (m.count() <= kDropPoint || m.data() == 0) return 0;
  const u32 keys = g[Guest<ChildKeyBlock>{m.data()}].keys();
  if (keys == 0) return 0;
  return g[Guest<ChildKey>{keys + ChildKey::kSize * kDropPoint}].point();
}

// Takes the marker only when it is 0, so a value already there survives.
void HoldActor(Env& g) {
  const ActorRecord a = g[CurrentActor(g)];
  if (a.marker() == 0) a.marker() = kHeld;
}

}  // namespace

void AngleSlotRecordUpdate(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  // Comes first, so the shake goes on in frames that return early below.
  g.Call(sym::game::ComponentShakeUpdate, self.address + AngleSlotRecord::kComponent);
  GuestFrame locals(g, self.address, 12 + CameraFrame::kSize);
  const Guest<Vec3> d{locals.Local(16, 12)};
  const u32 frame = locals.Local(16 + CameraFrame::kSize, CameraFrame::kSize);
  const CameraFrame f = g[Guest<CameraFrame>{frame}];
  const ActorRecord a = g[CurrentActor(g)];
  const u32 p = Position(g, self, r.handles_a()[0]);
  // Without the main object's position the distance is not above any threshold.
  f64 distance = 0.0;
  if (p != 0) {
    const Vec3Value main = LoadVec3(g, Guest<Vec3>{p});
    const Vec3Value at = LoadVec3(g, Guest<Vec3>{a.position().Address()});
    StoreVec3(g, d, {at.x - main.x, at.y - main.y, at.z - main.z});
    distance = g.Call(sym::game::Vec3Length, d.address);
  }
  if (a.id() == kRimChild && a.marker() == 0) a.marker() = kHeld;

  if (f64{a.position()[2]} < f64{g[kAngleSlotDropHeight]}) {
    if (a.id() == kRimChild) {
      const u32 point = DropPoint(g, self);
      // Without a point nothing changes, so the drop is tried again next frame while the actor
      // stays this low.
      if (point != 0) {
        const Vec3 q = g[Guest<Vec3>{point}];
        g.Call(sym::game::SetActorPositionAndAct, CurrentActor(g).address, f32{q.x()}, f32{q.y()},
               f32{q.z()}, 1u, 0u);
        // No longer the rim child, so the drop happens once.
        a.id() = kDropChild;
        a.spot() = kDropPoint;
        r.state() = 1;
        g.Call(sym::game::PlaySoundCue, kDropCue, 0u);
      }
    }
    if (a.spot() == 125) a.spot() = 39;
    if (a.spot() == 126) a.spot() = 40;
    // Ends the whole update, so below the drop height no state handler runs and no station is
    // stepped while this word is 0.
    if (a.word326() == 0) return;
    const s32 action = a.index();
    if (action >= 19 && action <= 32) {
      const u32 h = g.Call(sym::game::GetTableEntryWithFallback, CurrentActor(g).address);
      if (g.Call(sym::game::HandleIsFlagSet, Table(g, self), h) != 0) {
        // Does not return: the state handler below still runs in this frame, with whatever state
        // the setup left.
        AngleSlotRecordSetupStage(g, self);
      }
    }
  }

  const u32 state = static_cast<u32>(s32{r.state()});
  // State 0 wraps to the largest u32, so this catches both 0 and values above 6.
  if (state - 1 >= kStateLabels.size()) return;
  const u32 label = JumpTableCase(g, kAngleSlotStateTable, state - 1, kStateLabels);
  if (label == kJumpedAway) return;
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  switch (static_cast<StateCase>(label)) {
    case kFrameToTarget:
      // Fills the frame that f reads, so it must come before the differences below. They are
      // measured from the camera's present yaw, pitch and distance.
      g.Call(sym::game::CameraGetFrame, camera, frame);
      g.Call(sym::game::SetSelectionWordThunk, camera, 0u);
      g.Call(sym::game::ApplyFlagGroupA, camera, GuestDifference(g, g[kPatchWeight90], f.yaw()),
             GuestDifference(g, g[kPatchWeight25], f.pitch()),
             GuestDifference(g, g[kAngleSlotDrop], f.distance()), kCameraSpeed);
      HoldActor(g);
      AngleSlotRecordSetState3(g, self);
      break;
    case kPlay:
      HoldActor(g);
      g.Call(sym::game::StepGroupChallenge, self.address);
      AngleSlotRecordChainHitTest(g, self);
      break;
    case kCameraBack:
      // While the camera is in this mode the state stays, so the handler tries again each frame
      // and the actor remains held.
      if (static_cast<u32>(g.Call(sym::game::CameraGetMode, camera)) == kCameraHeldMode) break;
      g.Call(sym::game::CameraGetFrame, camera, frame);
      // Yaw gets a plain 0 where the handler above passes a difference.
      g.Call(sym::game::ApplyFlagGroupA, camera, 0.0f,
             GuestDifference(g, g[kStageStretchPitch], f.pitch()),
             GuestDifference(g, g[kAngleSlotDrop], f.distance()), kCameraSpeed);
      g.Call(sym::game::SetSelectionWordThunk, camera, 1u);
      // Ends the hold that HoldActor set.
      a.marker() = 0;
      g.Call(sym::game::CameraControllerUpdate, camera);
      g.Call(sym::game::CopyTransformState, CurrentActor(g).address, kCopyTransformPoint);
      AngleSlotRecordSetState4(g, self);
      break;
    case kContact:
      if (distance > f64{g[kCameraFrameDeltaCap]}) {
        const u32 i = AngleSlotRecordChainHitTest(g, self);
        // An index of 0 means that no hit was found.
        if (i != 0) AngleSlotRecordSetChainHit(g, self, 1, i);
      }
      g.Call(sym::game::StepGroupChallenge, self.address);
      AngleSlotRecordStepStations(g, self);
      break;
    case kMainStep:
      g.Call(sym::game::StepGroupChallenge, self.address);
      break;
    case kSetUp:
      AngleSlotRecordSetupStage(g, self);
      // Written after the setup, so the level rests in state 0 whatever state the setup stored.
      r.state() = 0;
      break;
  }
}

void AngleSlotRecordSetState3(Env& g, Guest<AngleSlotRecord> self) {
  g[self].phase_code() = 23;
  g[self].state() = 3;
  g.Call(sym::game::UpdateAudioState, 1u);
}

void AngleSlotRecordSetState4(Env& g, Guest<AngleSlotRecord> self) {
  g[self].state() = 4;
  g.Call(sym::game::UpdateAudioState, 2u);
}

// Gives 0 in state 0 even if the main object has a position, so callers must test the result
// before reading through it.
u32 AngleSlotRecordGetMainPosition(Env& g, Guest<AngleSlotRecord> self) {
  if (g[self].state() == 0) return 0;
  return Position(g, self, g[self].handles_a()[0]);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordUpdate),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordSetState3),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordSetState4),
    QV_SYMBOL_ROW(Thiscall, game::AngleSlotRecordGetMainPosition),
};

}  // namespace
}  // namespace qv::game
