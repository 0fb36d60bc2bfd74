/*
 * Runs a short camera scene for the lane levels as a state machine kept in the level record. Each
 * call handles the one step named by camera_step and advances by at most one step, so the routine
 * has to be called repeatedly. Step 0 frames the scene, step 1 waits on an object or the clock,
 * step 2 frames again and sets the stage actor's sequence, and step 3 waits for the actor to
 * arrive. The record's clock, mode and variant steer the choices, and camera copies live in a
 * guest frame for one call.
 */
#include "game/levels/level_camera_sequence.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "game/camera/frame_nudge.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_lanes.h"
#include "game/levels/level_sequence.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

// Listed in the order of StepCase, whose values are compared with what JumpTableCase returns, so
// the two lists must change together.
constexpr std::array<u32, 4> kStepLabels = {0xB1FF3, 0xB2183, 0xB223D, 0xB22CD};
enum StepCase : u32 { kFrameScene, kWaitForObject, kFrameAgain, kWaitForActor };
constexpr s32 kLastMode = 2;
constexpr u32 kLastStep = 3;
// Lies past kLastStep, so once it is stored the update returns early until something sets the step
// back.
constexpr u32 kIdleStep = 4;
constexpr u32 kWaitMs = 2000;
constexpr f32 kHiddenHeight = 2000.0f;
constexpr u32 kFrameCue = 0x200001C;
constexpr u32 kArrivedCue = 0x200001D;
constexpr u32 kFramedState = 4;
constexpr u32 kArrivedState = 2;
constexpr u32 kPointA = 457;
constexpr u32 kPointB = 175;
constexpr u32 kFrameBytes = CameraFrame::kSize;
// Each offset adds the local's own size to those before it, plus 4. The two frames and the point
// therefore lie side by side and fill kLocalBytes exactly.
constexpr u32 kFrameLocal = 4 + kFrameBytes;
constexpr u32 kFrameCopyLocal = 4 + 2 * kFrameBytes;
constexpr u32 kPointLocal = 4 + 2 * kFrameBytes + Vec3::kSize;
constexpr u32 kLocalBytes = 2 * kFrameBytes + Vec3::kSize;

struct CameraAim {
  f32 x, y, z;
};
constexpr CameraAim kModeOneAim = {-45.0f, 0.0f, 155.0f};
constexpr CameraAim kModeTwoAim = {-45.0f, 140.0f, 135.0f};

// The camera's frame copied to a local; gives the local's address.
u32 CopyCameraFrame(Env& g, const GuestFrame& frame, u32 camera) {
  const u32 got = frame.Local(kFrameLocal, kFrameBytes);
  const u32 copy = frame.Local(kFrameCopyLocal, kFrameBytes);
  // The source is the address the call returns, not `got`, which is only the buffer handed to it.
  const u32 from = g.Call(sym::game::CameraGetFrame, camera, got);
  const CameraFrame source = g[Guest<CameraFrame>{from}];
  const CameraFrame target = g[Guest<CameraFrame>{copy}];
  // Copies whole words, so the floats keep their exact bits.
  for (u32 i = 0; i < CameraFrame::kFloats; ++i) target.words()[i] = u32{source.words()[i]};
  return copy;
}

}  // namespace

void LevelUpdateCameraSequence(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const s32 mode = r.mode();
  // The unsigned cast turns a negative step into a huge one, so the single comparison below
  // rejects it too. The mode stays signed and has only an upper limit.
  const u32 step = static_cast<u32>(s32{r.camera_step()});
  if (mode > kLastMode || step > kLastStep) return;
  const u32 c = JumpTableCase(g, kCameraSequenceTable, step, kStepLabels);
  if (c == kJumpedAway) return;
  // Selector 2 reads the step word after the two handles, as the routine computes it.
  const u32 handle =
      g.Load<u32>(r.camera_handles().Address() + 4 * static_cast<u32>(s32{r.variant()}));
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  const u32 table = r.object_table();
  const ActorRecord a = g[CurrentActor(g)];
  GuestFrame frame(g, self.address, kLocalBytes);
  switch (c) {
    case kFrameScene: {
      a.marker() = 0;
      // Copied before CameraStep, so NudgeCamera receives the frame as it was before that step. In
      // modes other than 1 and 2 the camera is not moved, but the rest of the step still runs.
      const u32 f = CopyCameraFrame(g, frame, camera);
      if (mode == 1 || mode == 2) {
        const CameraAim aim = mode == 1 ? kModeOneAim : kModeTwoAim;
        g.Call(sym::game::CameraStep, camera, aim.x, aim.y, aim.z);
        NudgeCamera(g, camera, Guest<CameraFrame>{f}, g[kPatchWeight90], g[kRingEffectColumnRate],
                    g[kPatchWeight90]);
      }
      g.Call(sym::game::HandlePauseAnimation, table, handle);
      // Start of the wait that step 1 measures.
      r.camera_step_time() = u32{r.clock()};
      g.Call(sym::game::PlaySoundCue, kFrameCue, 0u);
      r.camera_step() = 1;
      return;
    }
    case kWaitForObject:
      // Goes on when the object's flag is set or more than 2000 clock units have passed; at
      // exactly 2000 it still depends on the flag. The unsigned difference survives a clock wrap:
      // from 0xFFFFFF00 to 0x100 it gives 512.
      if (u32{r.clock()} - u32{r.camera_step_time()} <= kWaitMs &&
          g.Call(sym::game::HandleIsFlagSet, table, handle) == 0) {
        return;
      }
      SetHandleHeight(g, self, handle, kHiddenHeight);
      r.camera_step() = 2;
      return;
    case kFrameAgain: {
      const u32 f = CopyCameraFrame(g, frame, camera);
      // Uses the same first weight as step 0 but different second and third values, and does so in
      // every mode that gets here.
      NudgeCamera(g, camera, Guest<CameraFrame>{f}, g[kPatchWeight90], g[kSplitBucketNumerator],
                  g[kApproachCutZoom]);
      g.Call(sym::game::CameraSetMode1, camera);
      g.Call(sym::game::StageActorSetSequence, self.address, kFramedState);
      r.state_time() = u32{r.clock()};
      r.camera_step() = 3;
      return;
    }
    // Each early return leaves the step at 3, so the arrival is checked again on the next call.
    case kWaitForActor: {
      const u32 b = frame.Local(kPointLocal, Vec3::kSize);
      g.Call(sym::game::GetObjectNodePosition, self.address, u32{a.id()}, u32{a.spot()}, b);
      if (PointsWithinTolerance(g, a.position().Address(), b) != 1) return;
      const u32 spot = a.spot();
      const s32 variant = r.variant();
      // Being close to the node is not enough: variant 0 ends only at spot 457 and variant 1 only
      // at spot 175.
      if (!((spot == kPointA && variant == 0) || (spot == kPointB && variant == 1))) return;
      g.Call(sym::game::StageActorSetSequence, self.address, kArrivedState);
      r.camera_step() = static_cast<s32>(kIdleStep);
      g.Call(sym::game::PlaySoundCue, kArrivedCue, 0u);
      return;
    }
    default:
      return;
  }
}

// Compares x, y and z one by one against the same tolerance instead of measuring the distance
// between the points. The first axis that fails gives 0.
u32 PointsWithinTolerance(Env& g, u32 a, u32 b) {
  const double tolerance = g[kRetreatNear];
  for (u32 i = 0; i < 3; ++i) {
    if (!DifferenceBelow(g, g.Load<f32>(a + 4 * i), g.Load<f32>(b + 4 * i), tolerance)) return 0;
  }
  return 1;
}

namespace {

// PointsWithinTolerance is registered as well, so it can be called by its own symbol besides
// serving step 3.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelUpdateCameraSequence),
    QV_SYMBOL_ROW(Stdcall, game::PointsWithinTolerance),
};

}  // namespace
}  // namespace qv::game
