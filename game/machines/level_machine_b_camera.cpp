/*
 * Chooses the camera view for the machine's current state and rearms the machine when the current
 * actor enters a range of indices. The step maps the state through an image table to one of the
 * zone handlers, which request a view and record the active zone in a global flag. Two more global
 * words, cleared by Init, make the hand-back and the final sequence happen once. The handlers are
 * called again on later steps and wait by returning early.
 */
#include <array>
#include <bit>

#include "game/behaviour/view_request.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace level_a;
using namespace level_b;

// The position in this list is the case number the camera step tests: 0, 1 and 2 have handlers,
// and 3 leaves the camera alone.
constexpr std::array<u32, 4> kZoneCases = {0xA3AF3, 0xA3B7E, 0xA3BBC, 0xA3CED};
constexpr u32 kZoneStates = 10;
constexpr u32 kFinalStateHandle = 9;
constexpr u32 kFinalAction = 17;
constexpr u32 kHandBackSelector = 56;
constexpr s32 kRearmLow = 19;
constexpr s32 kRearmHigh = 32;

// The zone records' camera points and words, zone 0 then zone 1.
struct Zone {
  f32 point[3];
  f32 words[4];
};
constexpr Zone kZones[2] = {{{30.0f, 36.0f, -40.0f}, {90.0f, 12.0f, 100.0f, 90.0f}},
                            {{30.0f, 70.0f, -40.0f}, {90.0f, 0.0f, 30.0f, 90.0f}}};

// Changes the marker only if it is free, so any other value the actor carries survives.
void EnterZoneOne(Env& g, Guest<LevelMachineB> self) {
  LevelMachineBCameraZone(g, self, 1);
  g[kZoneFlag] = 1;
  const ActorRecord focus = g[CurrentActor(g)];
  if (focus.marker() == static_cast<s32>(kFreeMarker)) focus.marker() = kHeldMarker;
}

void ZoneZero(Env& g, Guest<LevelMachineB> self) {
  if (g[kZoneFlag] == 1) {
    LevelMachineBCameraZone(g, self, 0);
    g[kZoneFlag] = 0;
  }
  // Reached in the same call that cleared the flag above, so the hand-back can begin at once; a
  // flag that is neither 0 nor 1 stops here.
  if (g[kZoneFlag] != 0) return;
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  // While the camera still reports view records, the step returns and tries again next time,
  // leaving the actor held.
  if (g.Call(sym::game::CameraViewRecordList, camera) != 0) return;
  const ActorRecord focus = g[CurrentActor(g)];
  if (focus.marker() == static_cast<s32>(kHeldMarker)) focus.marker() = kFreeMarker;
  if (g[kLevelMachineBWordA] != 0) return;
  g.Call(sym::game::CameraControllerUpdate, camera);
  g.Call(sym::game::CopyTransformState, focus.Address(), kHandBackSelector);
  g[kLevelMachineBWordA] = 1;
}

// Runs in two phases: it enters zone 1, then waits over later steps until the object of state 9
// has its flag set before it turns the view and the actor back.
void FinalZone(Env& g, Guest<LevelMachineB> self) {
  if (g[kZoneFlag] == 0 && g[kLevelMachineBWordB] == 0) EnterZoneOne(g, self);
  const LevelMachineB m = g[self];
  if (g[kZoneFlag] != 1 || g.Call(sym::game::HandleIsFlagSet, Table(g),
                                  u32{m.state_handles()[kFinalStateHandle]}) == 0) {
    return;
  }
  LevelMachineBCameraZone(g, self, 0);
  g[kZoneFlag] = 0;
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 3; ++k) {
    // The vector points from the actor to the machine: a pose x of 24.9 and an actor x of 20 give
    // 4.9. It is normalised in place below.
    m.camera_vector()[k] =
        static_cast<f32>(Round(g, f64{m.position()[k]} - f64{focus.position()[k]}));
  }
  const u32 v = m.camera_vector().Address();
  g.Call(sym::game::Vec3Normalize, v, v);
  g.Call(sym::game::ApplyObjectAction, focus.Address(), kFinalAction);
  focus.flags() = focus.flags() | 1;
  // The zone flag is 0 again by now, so without this latch the first line would enter zone 1 once
  // more on the next step.
  g[kLevelMachineBWordB] = 1;
}

}  // namespace

void LevelMachineBCameraStep(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const u32 state = u32(s32{m.state()});
  // The comparison is unsigned, so a negative state and 999 both skip the table, yet the rearm
  // check below still runs.
  if (state < kZoneStates) {
    const u32 which = JumpTableCase(g, kZoneTable, g.Load<u8>(kZoneIndex + state), kZoneCases);
    if (which == kJumpedAway) return;
    if (which == 0) {
      ZoneZero(g, self);
    } else if (which == 1) {
      if (g[kZoneFlag] == 0) EnterZoneOne(g, self);
    } else if (which == 2) {
      FinalZone(g, self);
    }
  }
  const s32 index = g[CurrentActor(g)].index();
  // Indices 19 to 32 are inside the range. Going 18, 19, 20 sets the latch, rearms once and clears
  // it, then does nothing until the index leaves the range.
  if (index > kRearmHigh || index < kRearmLow) {
    m.initialised() = 1;
  } else if (m.initialised() == 1) {
    LevelMachineBRearm(g, self);
    m.initialised() = 0;
  }
}

void LevelMachineBCameraZone(Env& g, Guest<LevelMachineB> /*self*/, u32 zone) {
  const u32 z = zone & 0xFF;
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  // Also keeps z within the two zone records; only the low byte was taken, so 0x101 means zone 1.
  if (z > 1 || camera == 0) return;
  ViewRequest r;
  for (u32 k = 0; k < 3; ++k) r.point[k] = kZones[z].point[k];
  // The request holds these floats as bit patterns, so 90.0 is passed as 0x42B40000 and not as the
  // integer 90.
  for (u32 k = 0; k < 4; ++k) r.shot_words[k] = std::bit_cast<u32>(kZones[z].words[k]);
  for (u32 k = 0; k < 3; ++k) r.centre[k] = g[CurrentActor(g)].position()[k];
  r.half_xz = g[kCameraFrameDeltaCap];
  r.half_y = g[kSplitBucketNumerator];
  // A refused zone record skips the request.
  RequestView(g, camera, r);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBCameraStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBCameraZone),
};

}  // namespace
}  // namespace qv::game
