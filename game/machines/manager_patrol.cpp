/*
 * Walks the global manager's anchor round a rectangle, turns it towards the focus record, and puts
 * the manager back to its starting state when the focus index enters a set range. Patrol scales
 * the elapsed time into a step, Walk moves the anchor along the current side, and a turn goes
 * through SetHeading, whose new mode holds the patrol until the mode is 0 again. Follow triggers
 * Restart and, at stage 10, aims the camera vector at the anchor. They share the anchor matrix,
 * the mode, the direction and the manager stage.
 */
#include "game/common/image_data.h"
#include "game/machines/focus_follow.h"
#include "game/machines/image_data.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace manager;
using shuttle::Precise;

constexpr u32 kFollowIndex = 17;
constexpr u32 kRangeFirst = 19;
// Inclusive: 19 + 13 makes 32 the last index in the range.
constexpr u32 kRangeSpan = 13;
constexpr u8 kStageFollow = 10;
constexpr u8 kStageRestarted = 4;
constexpr u32 kActionFollow = 17;
constexpr f32 kRestartSpeed = 1.0f;
// Three floats, bytes 3240 to 3251; the re-arm byte at 3252 follows directly.
constexpr u32 kCameraVector = 3240;
constexpr u32 kRearm = 3252;

// The values the rectangle's corners clamp to.
constexpr f32 kLowXClamp = -75.0f;
constexpr f32 kHighXClamp = 25.0f;
constexpr f32 kLowZClamp = -455.0f;
constexpr f32 kHighZClamp = -355.0f;

struct Turn {
  u32 mode;
  u32 direction;
};
// A side of the patrol: the axis walked (0 x, 2 z), whether forward, and the turns taken
// when the cross axis is below the focus record's, or not.
struct Side {
  u32 along;
  bool forward;
  Turn below;
  Turn above;
};
// Indexed by direction: 0 walks +z, 1 -x, 2 -z, 3 +x. Mode 4 goes with the next index and mode 5
// with the previous one, modulo 4, so a changed row must keep its mode and direction paired.
constexpr Side kSides[] = {
    {2, true, {5, 3}, {4, 1}},
    {0, false, {5, 0}, {4, 2}},
    {2, false, {4, 3}, {5, 1}},
    {0, true, {4, 0}, {5, 2}},
};

// The walk ends at low or high, and the anchor is then put on the matching clamp, which is a
// separate value.
struct Bounds {
  f32 low;
  f32 high;
  f32 low_clamp;
  f32 high_clamp;
};
Bounds BoundsOf(Env& g, u32 axis) {
  if (axis == 0) return {g[kPatrolLowX], g[kPatchWeight25], kLowXClamp, kHighXClamp};
  return {g[kPatrolLowZ], g[kPatrolHighZ], kLowZClamp, kHighZClamp};
}

void Take(Env& g, Guest<GlobalManager> self, Turn t) {
  GlobalManagerSetHeading(g, self, t.mode, t.direction);
}

void Walk(Env& g, Guest<GlobalManager> self, const Side& side, f32 step) {
  const auto p = g[self].anchor();
  const auto f = g[CurrentActor(g)].position();
  const u32 cross = 2 - side.along;
  const auto along = p[12 + side.along];
  const Bounds a = BoundsOf(g, side.along);
  const Bounds c = BoundsOf(g, cross);
  const auto x = p[12 + cross];
  const Turn toward = x < f[cross] ? side.below : side.above;
  along = side.forward ? along + step : along - step;
  const bool inside = side.forward ? along < a.high : along > a.low;
  if (inside) {
    // Tested after the step: z -400 with step 1 gives -399, past a focus at -399.5, so the turn is
    // taken in this frame.
    const bool passed = side.forward ? along > f[side.along] : along < f[side.along];
    if (passed) Take(g, self, toward);
    return;
  }
  // Written before the turn is tried, so an anchor whose turn is refused stays on the clamp
  // instead of walking on.
  along = side.forward ? a.high_clamp : a.low_clamp;
  // Near a corner the cross axis snaps too, and the turn leads back along the rectangle whatever
  // the focus position; only between the bounds does the focus decide.
  if (x <= c.low) {
    x = c.low_clamp;
    Take(g, self, side.below);
  } else if (x < c.high) {
    Take(g, self, x < f[cross] ? side.below : side.above);
  } else {
    x = c.high_clamp;
    Take(g, self, side.above);
  }
}

}  // namespace

// With the turn byte 0 nothing changes, not even the mode. The mode is set first because that
// selects the pair whose handles, first and second, then receive the anchor matrix.
void GlobalManagerSetHeading(Env& g, Guest<GlobalManager> self, u32 mode, u32 direction) {
  const GlobalManager m = g[self];
  if (m.turn() == 0) return;
  GlobalManagerSetMode(g, self, mode);
  m.direction() = static_cast<s32>(direction);
  SetMatrix(g, self, m.first(), self.address + GlobalManager::kAnchor);
  SetMatrix(g, self, m.second(), self.address + GlobalManager::kAnchor);
}

void GlobalManagerPatrol(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  if (m.mode() != 0 || g.Call(sym::game::FocusIndexInRange) != 0 ||
      g.Call(sym::game::FocusMarkerCleared) != 0) {
    return;
  }
  const WorldRoot w = g[CurrentWorldRoot(g)];
  // Unsigned subtraction keeps the difference right when the clock wraps.
  const u32 elapsed = u32{w.time()} - u32{w.previous_time()};
  const f32 step = static_cast<f32>(Precise(g, static_cast<f64>(elapsed) * g[kTrackSnapDistance]));
  const u32 direction = static_cast<u32>(s32{m.direction()});
  // A negative direction becomes a large unsigned value and skips the walk, while the matrix mark
  // and the sound update still run.
  if (direction < 4) Walk(g, self, kSides[direction], step);
  g.Call(sym::game::MatrixMarkChanged, self.address + GlobalManager::kAnchor);
  g.Store<u32>(kManagerSound2, g.Call(sym::game::UpdateSoundSource, kManagerSound2,
                                      self.address + GlobalManager::kAnchorPosition));
}

void GlobalManagerRestart(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  m.body_flag() = 0;
  m.direction() = 0;
  // The anchor must be back at the base before its position is read below for the body's component
  // reference.
  shuttle::CopyWords(g, self.address + GlobalManager::kAnchor, self.address + GlobalManager::kBase,
                     16);
  GlobalManagerSetMode(g, self, 0);
  const auto a = m.anchor();
  g.Call(sym::game::ComponentRefMoveTo, self.address + GlobalManager::kBodyRef, f32{a[12]},
         static_cast<f32>(Precise(g, f64{a[13]} + F64(g, kAssemblySlotBack))),
         static_cast<f32>(Precise(g, f64{a[14]} + F64(g, kStageLandHeight))), 1u);
  // Takes a record, not a handle, and skips record 0; an object put into the world also has its
  // animation stopped.
  const auto show = [&](u32 record, u32 on) {
    if (record == 0) return;
    SetInWorld(g, self, HandleOf(g, record), on);
    if (on != 0) StopAnimation(g, self, HandleOf(g, record));
  };
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    show(m.station_records()[3 * e], 1);
    show(m.station_records()[3 * e + 1], 0);
    show(m.station_records()[3 * e + 2], 0);
  }
  show(m.marker_record(), 0);
  m.a_state() = 0;
  StopSound(g, kManagerSound1);
  m.a_speed() = kRestartSpeed;
  SetInWorld(g, self, m.a_handles()[0], 0);
  SetInWorld(g, self, m.a_handles()[1], 0);
  g.Call(sym::game::ComponentRefRelease, self.address + GlobalManager::kATrailRef);
  m.b_state() = 0;
  for (u32 k = 0; k < 6; ++k) {
    SetInWorld(g, self, m.b_shells()[k], 0);
    SetInWorld(g, self, m.b_fragments()[k], 0);
  }
  g.Call(sym::game::ComponentRefRelease, self.address + GlobalManager::kBTrailRef);
  GlobalManagerPickVariants(g, self, 0);
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ShuttleStation s = StationOf(g, self, e);
    s.state() = 0;
    g.Call(sym::game::ComponentRefRelease, s.Address() + ShuttleStation::kRefB);
    show(s.children()[2], 0);
    show(s.children()[0], 1);
    show(s.children()[1], 1);
  }
  g[kManagerStage] = kStageRestarted;
}

void GlobalManagerFollow(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  const ActorRecord f = g[CurrentActor(g)];
  const u32 focus = CurrentActor(g).address;
  const u32 index = static_cast<u32>(s32{f.index()});
  if (index == kFollowIndex)
    FollowFocusTravel(g, self.address, focus, Table(g, self), self.address + kCameraVector);
  if (m.sequence() == 0) {
    // Unsigned, so one comparison covers both ends: 18 - 19 wraps to a huge value and counts as
    // outside. Being outside arms the byte, and the first call inside restarts and disarms it,
    // giving one restart per entry.
    if (index - kRangeFirst > kRangeSpan) {
      g.Store<u8>(self.address + kRearm, 1);
    } else if (g.Load<u8>(self.address + kRearm) == 1) {
      GlobalManagerRestart(g, self);
      g.Store<u8>(self.address + kRearm, 0);
    }
  }
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  // Reads the stage after a possible restart, which leaves it at 4 and so ends the call here.
  // While view records exist the stage stays 10 and a later call tries again.
  if (g[kManagerStage] != kStageFollow || camera == 0 ||
      g.Call(sym::game::CameraViewRecordList, camera) != 0) {
    return;
  }
  const auto a = m.anchor();
  for (u32 k = 0; k < 3; ++k) {
    // Focus to anchor, then normalised in place: an anchor at (10, 0, 0) and a focus at the origin
    // give (1, 0, 0).
    g.Store<f32>(self.address + kCameraVector + 4 * k, a[12 + k] - f.position()[k]);
  }
  g.Call(sym::game::Vec3Normalize, self.address + kCameraVector, self.address + kCameraVector);
  g.Call(sym::game::ApplyObjectAction, focus, kActionFollow);
  f.flags() = f.flags() | 1u;
  // Leaving stage 10 keeps the action from being applied again on the next call.
  g[kManagerStage] = kStageFollow + 1;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerSetHeading),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerPatrol),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerRestart),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerFollow),
};

}  // namespace qv::game
