/*
 * Moves the camera through the rig's scenes by a step number kept outside the controller, and sets
 * the controller back to its first move when the focus record turns busy again. Each frame the
 * update tests the steps in rising order: 4 and 5 wait on part 5's clip, 6 to 8 on the clock and
 * the sound while another part is current, and 9 on the finished word. A later test sees what an
 * earlier one wrote in the same call. MoveCamera and FrameScene do the camera work for these
 * steps.
 */
#include <bit>

#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/behaviour/view_request.h"
#include "game/camera/frame_nudge.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using namespace assembly;

constexpr u32 kFollowTransform = 52;

}  // namespace

void assembly::FrameScene(Env& g, u32 camera, const f32 point[3], const f32 words[4],
                          bool clear_first) {
  ViewRequest request;
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 3; ++k) {
    request.point[k] = point[k];
    request.centre[k] = focus.position()[k];
  }
  // The floats travel as bit patterns, not as rounded integers: 90.0f becomes 0x42B40000, not 90.
  for (u32 k = 0; k < 4; ++k) request.shot_words[k] = std::bit_cast<u32>(words[k]);
  request.half_xz = g[kCameraFrameDeltaCap];
  request.half_y = g[kSplitBucketNumerator];
  request.clear_first = clear_first;
  // A refused shot record skips only the hand-over; the step goes on.
  RequestView(g, camera, request);
}

void assembly::MoveCamera(Env& g, Guest<AssemblyController> self, u32 camera, const f32 point[3],
                          f32 yaw, f32 pitch, f32 zoom) {
  // The step comes before the frame is fetched, so the nudge works from the camera's values at the
  // new point.
  g.Call(sym::game::CameraStep, camera, point[0], point[1], point[2]);
  GuestFrame locals(g, self.address, CameraFrame::kSize);
  const u32 f = locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize);
  g.Call(sym::game::CameraGetFrame, camera, f);
  NudgeCamera(g, camera, Guest<CameraFrame>{f}, yaw, pitch, zoom);
}

void AssemblyUpdateCinematic(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  const u32 clock = stage::Clock(g);
  // Read afresh at each test, so one call can pass several steps: with the clip far enough on, 4
  // turns to 5 and then to 6 at once.
  const auto step = [&] { return u32{g[kAssemblyCinematic]}; };
  const auto go = [&](u8 to, bool stamp) {
    g[kAssemblyCinematic] = to;
    if (stamp) g[kAssemblyCinematicStamp] = clock;
  };
  // The clock is read once per call, so a step that has just stamped sees 0 here and the next
  // timed step must wait for a later frame. The unsigned difference stays right when the clock
  // wraps.
  const auto since = [&] { return clock - g[kAssemblyCinematicStamp]; };
  if (c.current() == 5) {
    const f64 e = g.Call(sym::game::HandleGetAnimationTime, Table(g), HandleOf(g, self, 5));
    if (step() == 4 && e >= f64{f32{g[kFloatOne]}} && !Shaking(g, self)) {
      const f32 point[3] = {-1135.0f, 155.0f, -30.0f};
      MoveCamera(g, self, camera, point, g[kSplitBucketNumerator], g[kPatchWeight10],
                 g[kSplitBucketNumerator]);
      go(5, false);
    }
    if (step() == 5 && e >= f64{f32{g[kAssemblyFrameExtent]}} && camera != 0) {
      const f32 point[3] = {-1180.0f, 125.0f, 12.0f};
      const f32 words[4] = {90.0f, 60.0f, 80.0f, 60.0f};
      FrameScene(g, camera, point, words, true);
      // The stamp is taken while part 5 is still current, so the wait of step 6 counts from this
      // framing and not from the change of part.
      go(6, true);
    }
  } else {
    if (step() == 6 && since() >= 1001) {
      AssemblySetSlots(g, self, 1);
      go(7, true);
    }
    if (step() == 7 && since() >= 2001) {
      g.Call(sym::game::ScreenFadeStartMode1, 1000u, 0u);
      go(8, false);
    }
    if (step() == 8 && g.Call(sym::game::AudioFrameAndClock) == 0) {
      const ActorRecord focus = g[CurrentActor(g)];
      focus.marker() = 0;
      const f32 point[3] = {focus.position()[0], focus.position()[1], focus.position()[2]};
      MoveCamera(g, self, camera, point, g[kPatchWeight90], g[kAssemblyFollowPitch],
                 g[kStageCycleEndDistance]);
      g.Call(sym::game::CameraSetMode1, camera);
      g.Call(sym::game::CameraControllerUpdate, camera);
      g.Call(sym::game::CopyTransformState, CurrentActor(g).address, kFollowTransform);
      AssemblyHaltSlots(g, self);
      go(9, false);
    }
  }
  // Outside the part test, so it can follow step 8 in the same call. Without a camera the step
  // stays at 9 and is tried again next frame.
  if (c.finished() != 0 && camera != 0 && step() == 9) {
    const f32 point[3] = {-1135.0f, 115.0f, -30.0f};
    const f32 words[4] = {90.0f, 50.0f, 100.0f, 30.0f};
    FrameScene(g, camera, point, words, false);
    go(10, true);
    g[CurrentActor(g)].marker() = static_cast<s32>(kHeldByCamera);
  }
  if (c.next_move() != 0) {
    // Rearm is a latch that makes this run once per turn from not busy to busy: not busy sets it,
    // the first busy frame uses it up, further busy frames do nothing. It is used up even when
    // AssemblyRearm declines.
    if (!stage::FocusBusy(g)) {
      c.rearm() = 1;
    } else if (c.rearm() == 1) {
      AssemblyRearm(g, self);
      c.rearm() = 0;
    }
  }
}

void AssemblyRearm(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  // Move counts 0 to 3 are re-armed; from 4 on nothing below is touched.
  if (c.moves() > 3) return;
  c.next_move() = 1;
  c.idle() = 1;
  c.finished() = 0;
  AssemblySelectPart(g, self, 0);
  AssemblyPlaceHome(g, self);
  // Needs the home matrix already placed, since it is handed the address of that matrix's position
  // row.
  g.Call(sym::game::ComponentRefSetPosition, self.address + 304, HomePosition(self), 1u);
  c.steps_done() = 0;
  c.stepping() = 0;
  c.step_count() = 0;
  c.step_time() = 0;
  AssemblySetSlots(g, self, 3);
  const AssemblySlot b0 = SlotOf(g, self, AssemblyController::kSlotsB, 0);
  const AssemblySlot b1 = SlotOf(g, self, AssemblyController::kSlotsB, 1);
  b0.active() = 0;
  b1.active() = 0;
  c.b_launches() = 0;
  c.b_step_time() = 0;
  c.b_steps() = 0;
  SetInWorld(g, b0.handle(), 0);
  SetInWorld(g, b1.handle(), 0);
  g.Call(sym::game::ComponentRefRelease, self.address + 768);
  g.Call(sym::game::ComponentRefRelease, self.address + 864);
  const AssemblySlot c0 = SlotOf(g, self, AssemblyController::kSlotsC, 0);
  const AssemblySlot c1 = SlotOf(g, self, AssemblyController::kSlotsC, 1);
  c0.active() = 0;
  c1.active() = 0;
  c.c_step_length() = 1.0f;
  c.c_launch_end() = 0;
  c.c_launch_time() = 0;
  c.c_steps() = 0;
  SetInWorld(g, c0.handle(), 0);
  SetInWorld(g, c1.handle(), 0);
  g.Call(sym::game::ComponentRefRelease, self.address + 1296);
  g.Call(sym::game::ComponentRefRelease, self.address + 1200);
}

namespace {

// MoveCamera and FrameScene take C++ arrays and are called directly, so they have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AssemblyUpdateCinematic),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyRearm),
};

}  // namespace
}  // namespace qv::game
