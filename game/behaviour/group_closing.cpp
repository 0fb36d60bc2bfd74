/*
 * Runs the level's ending as a step number kept in one guest byte, so it carries over between
 * frames. Each call reads the camera's frame into a guest local, then falls through as many steps
 * as their conditions allow and returns at the first wait. The steps watch the controller's stage,
 * state and cycle and write stage and state back, while the focus record's marker tells whether
 * the camera holds it.
 */
#include <bit>

#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/behaviour/view_request.h"
#include "game/camera/frame_nudge.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using namespace group;

constexpr u32 kViewIds[] = {0x9000006, 0x900000D, 0x900000E};
constexpr f32 kOverview[] = {-427.0f, 295.0f, -1175.0f};
constexpr u32 kFadeTime = 500;
constexpr u32 kFinaleTime = 6301;

struct Closing {
  Env& g;
  Guest<GroupController> self;
  GroupController c;
  u32 camera;
  u32 frame;

  // Reads the local that is filled once per call, so changes made to the camera later in the call
  // do not show here.
  CameraFrame Frame() const { return g[Guest<CameraFrame>{frame}]; }
  // The camera's two values set against its frame's last two, mode 1, the focus freed.
  void Settle() const {
    // The value passed is target less current: a target of 10 with a pitch of 7 gives 3.
    g.Call(sym::game::CameraApplyValueA, camera,
           GuestDifference(g, F32(g, kAssemblyFollowPitch), Frame().pitch()));
    g.Call(sym::game::CameraControllerZoom, camera,
           GuestDifference(g, F32(g, kGroupClosingZoom), Frame().distance()));
    g.Call(sym::game::CameraSetMode1, camera);
    g[CurrentActor(g)].marker() = 0;
  }
  void Describe(const f32 point[3], f32 w, f32 v) const {
    ViewRequest r;
    r.reach = 100.0f;
    for (u32 k = 0; k < 3; ++k) {
      r.point[k] = point[k];
      r.centre[k] = g[CurrentActor(g)].position()[k];
    }
    r.shot_words[0] = std::bit_cast<u32>(f32{Frame().yaw()});
    r.shot_words[1] = std::bit_cast<u32>(w);
    r.shot_words[2] = std::bit_cast<u32>(v);
    r.shot_words[3] = std::bit_cast<u32>(60.0f);
    r.half_xz = F32(g, kCameraFrameDeltaCap);
    r.half_y = F32(g, kSplitBucketNumerator);
    // A refused shot record skips the view; the step goes on as the game's does.
    RequestView(g, camera, r);
  }
  bool AllViewsPresent() const {
    // One absent id is enough for false.
    for (const u32 id : kViewIds) {
      if (CameraFindViewRecord(g, Guest<CameraController>{camera}, id) == 0) return false;
    }
    return true;
  }
};

}  // namespace

void GroupControllerClosingSequence(Env& g, Guest<GroupController> self) {
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  if (camera == 0) return;
  GuestFrame locals(g, self.address, CameraFrame::kSize);
  const Closing q{g, self, g[self], camera,
                  locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize)};
  g.Call(sym::game::CameraGetFrame, camera, q.frame);
  const GroupController& c = q.c;
  // A working copy of the byte; set() writes both, so the tests further down see the new step in
  // the same call.
  u8 s = g[kGroupClosingStep];
  const auto set = [&](u8 step) {
    s = step;
    g[kGroupClosingStep] = step;
  };
  if (s == 0) {
    if (c.stage() != 3 || q.AllViewsPresent()) return;
    g.Call(sym::game::ApplyFlagGroupA, camera, 0.0f, -10.0f, -100.0f, 10.0f);
    set(1);
  }
  if (s == 1) {
    if (c.state() != 22) return;
    g.Call(sym::game::ScreenFadeStartMode1, kFadeTime, std::bit_cast<u32>(0.0f));
    set(2);
  }
  if (s == 2) {
    // A non-zero answer leaves the byte at 2, so the question is asked again next frame without
    // starting the fade twice.
    if (g.Call(sym::game::AudioFrameAndClock) != 0) return;
    c.stage() = 2;
    q.Settle();
    g.Call(sym::game::ViewRecordB, camera);
    g.Call(sym::game::CameraControllerUpdate, camera);
    g.Call(sym::game::CopyTransformState, CurrentActor(g).address, 96u);
    set(3);
  }
  if (s >= 3 && s <= 5) {
    // An empty list means the view before has gone. Each call adds at most one to the step, so
    // three overviews take three calls.
    if (c.cycle() == 1 && CameraViewRecordList(g, Guest<CameraController>{camera}) == 0) {
      q.Describe(kOverview, 40.0f, 70.0f);
      g[CurrentActor(g)].marker() = static_cast<s32>(kHeldByCamera);
      set(static_cast<u8>(s + 1));
    }
    if ((s == 4 || s == 5) && c.state() == 14 &&
        static_cast<u32>(s32{g[CurrentActor(g)].marker()}) == kHeldByCamera) {
      q.Settle();
    }
    // Only the call that has just reached 6 goes on to the next test.
    if (s != 6) return;
  }
  if (s == 6) {
    // With a state time of 1000, a clock of 7300 still waits and 7301 passes.
    if (c.state() != 16 || Clock(g) - c.state_time() < kFinaleTime) return;
    const f32 at[3] = {g[CurrentActor(g)].position()[0], g[CurrentActor(g)].position()[1],
                       g[CurrentActor(g)].position()[2]};
    q.Describe(at, 65.0f, 80.0f);
    set(7);
  }
  // A refused view leaves the list empty, so step 7 can then run in the same call.
  if (s == 7 && CameraViewRecordList(g, Guest<CameraController>{camera}) == 0) {
    g.Call(sym::game::ApplyObjectAction, CurrentActor(g).address, 17u);
    // Or-ed in, so the other flags survive.
    g[CurrentActor(g)].flags() = u32{g[CurrentActor(g)].flags()} | 1u;
    c.state() = 17;
    set(8);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerClosingSequence),
};

}  // namespace
}  // namespace qv::game
