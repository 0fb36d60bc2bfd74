/*
 * Moves the group challenge between its main and second handle sets and through its opening, rise,
 * hold and closing. Each branch runs once a frame and, apart from the closing one, works until it
 * writes the next state. The phase stamp links them: the set-up, the top of the rise and the end
 * of the cycle write it, and the waiting branches measure from it. Index 0 of a set is the centre,
 * and loops that start at 1 leave it alone.
 */
#include <bit>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/behaviour/view_request.h"
#include "game/camera/camera_state.h"
#include "game/common/image_data.h"
#include "game/levels/angle_slot_calls.h"
#include "game/levels/group_challenge_step.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"

namespace qv::game::group_challenge {
namespace {

constexpr u32 kStartDelay = 2000;
constexpr u32 kStartDelayStep = 100;
constexpr u32 kRaisedHold = 16000;
constexpr u32 kCycleEnd = 26000;
constexpr u32 kCycleCue = 0x2000012;
constexpr u32 kPlacedAt = 8;
constexpr u32 kActionAt = 150;
constexpr u32 kPlayerAction = 17;
constexpr u32 kPlacementDraw = 9;
constexpr u32 kPlacementHit = 5;
constexpr f32 kCentreValue = 50.0f;
constexpr f32 kMemberValue = 0.35f;
constexpr f32 kClosingPoint[3] = {27.0f, -5.0f, -1454.0f};
constexpr f32 kClosingShot[3] = {25.0f, 180.0f, 60.0f};
constexpr u32 kClosingAudio = 4;
constexpr u32 kTemplate = 1;

void StartMainSet(const Step& s) {
  // The value grows with the waves done: 0 waves give 10 and 2 waves give 16.
  s.SetLinked(s.Main(0), 0, angle_slot::StageValue(static_cast<s32>(s.Waves())));
}

u32 Template(const Step& s) {
  return s.r.template_ids()[kTemplate];
}

// A clone of the template placed at the point, when the level has the template.
void PlaceClone(const Step& s, f32 x, f32 y, f32 z) {
  const u32 objects = s.r.level_objects();
  const u32 o = s.g.Call(sym::game::LevelObjectCloneById, objects, Template(s));
  if (o == 0) return;
  // The clone's point has its own local because Rising still needs the centre's position in
  // Point() after this call; writing there would move the whole set to the clone's height.
  s.g.Store<f32>(s.Placement(), x);
  s.g.Store<f32>(s.Placement() + 4, y);
  s.g.Store<f32>(s.Placement() + 8, z);
  s.g.Call(sym::game::LevelObjectSetTransform, objects, o, s.Placement());
  s.g.Call(sym::game::SimBodyClearThunk, o);
  s.g.Call(sym::game::SimBodyClearIfRunningThunk, o, 0u);
}

}  // namespace

// The modes are read back right after they are set, so the swap can happen on the first frame. It
// needs exactly kAllDown members: nine in the set give indices 1 to 8 and swap, eight give a count
// of 7 and do not.
void ForceDown(const Step& s) {
  u32 c = 0;
  EachFrom(s, 1, [&](u32 i) {
    s.Show(s.Main(i), kDown);
    // Repeated calls just set the same selector again; the step posts that cue once, after the
    // branch has returned.
    s.SetCue(1);
    if (s.Modes(s.Main(i)) == kDown) ++c;
  });
  if (c != kAllDown) return;
  EachFrom(s, 1, [&](u32 i) { s.SetInWorld(s.Main(i), 0); });
  EachFrom(s, 1, [&](u32 i) {
    s.SetInWorld(s.Second(i), 1);
    s.g.Call(sym::game::HandleStopAnimation, s.Table(), s.Second(i));
    s.SetCue(1);
  });
  s.SetState(22);
  s.PostCue(kShortCue);
}

void SwapBack(const Step& s) {
  // Member 1's flag stands for the whole second set; the others are not asked.
  if (!s.Signalled(s.Second(1))) return;
  EachFrom(s, 1, [&](u32 i) { s.SetInWorld(s.Second(i), 0); });
  EachFrom(s, 1, [&](u32 i) {
    s.SetInWorld(s.Main(i), 1);
    s.g.Call(sym::game::HandleStopAnimation, s.Table(), s.Main(i));
  });
  StartMainSet(s);
  s.SetState(14);
  s.PostCue(kShortCue);
}

void SetUp(const Step& s) {
  EachFrom(s, 0, [&](u32 i) {
    s.SetInWorld(s.Second(i), 1);
    if (i == 0) {
      s.SetLinked(s.Second(0), 0, kCentreValue);
    } else {
      s.SetLinked(s.Second(i), 0, kMemberValue);
      s.g.Call(sym::game::HandleResumeAnimation, s.Table(), s.Second(i), 1u);
    }
  });
  const u32 marker = s.r.marker_handles()[0];
  if (angle_slot::CopyPosition(s.g, s.self, s.Main(0), Guest<Vec3>{s.Point()})) {
    const Vec3 p = s.g[Guest<Vec3>{s.Point()}];
    // p is a view of the guest local, so this write changes the point that MoveTo passes on. A
    // centre at y = 2 puts the marker at -4. Without a centre the marker keeps its place but still
    // enters the world.
    p.y() = (Load(s.g, p.y()) - Load(s.g, s.g[kPatchFactorSix])).Single();
    s.MoveTo(marker, s.Point());
  }
  s.SetInWorld(marker, 1);
  s.g.Call(sym::game::HandleResumeAnimation, s.Table(), marker, 1u);
  for (const u32 item : {0u, 2u, 6u}) s.r.activity()[item] = 1;
  for (const u32 item : {0u, 2u, 6u}) s.SetInWorld(s.r.base_handles()[item], 1);
  for (const u32 item : {0u, 2u, 6u}) s.SetInWorld(s.r.plate_handles()[item], 1);
  s.SetState(19);
  // Starts the clock that StartDelay measures against.
  s.r.phase_stamp() = s.Now();
  s.r.station_stamp() = 0;
}

void StartDelay(const Step& s) {
  // After 5 waves the limit is 1500 ms and the start comes at 1501. After 20 it is 0, and from 21
  // on the unsigned subtraction wraps: 2000 - 2100 becomes 4294967196, a wait of weeks.
  if (!(s.Now() - s.r.phase_stamp() > kStartDelay - kStartDelayStep * s.Waves())) return;
  s.r.spin_speed() = s.WaveSpeed(kTrackSnapDistance, kGroupStartSpeedBase);
  s.SetState(2);
  StartMainSet(s);
}

void Rising(const Step& s) {
  if (angle_slot::CopyPosition(s.g, s.self, s.Second(0), Guest<Vec3>{s.Point()})) {
    Env& g = s.g;
    const Vec3 p = g[Guest<Vec3>{s.Point()}];
    const auto height = [&] { return (Load(g, p.y()) + Load(g, g[kGroupRiseOffset])).Single(); };
    const f32 level = s.r.level_height();
    // The random number is drawn only while the set is above the level, so the height also decides
    // how far the random sequence advances. A draw of 14 hits, as 14 % 9 = 5.
    if (height() > level && s.Random() % kPlacementDraw == kPlacementHit) {
      const Real y = Load(g, p.y());
      PlaceClone(s, p.x(), (y + (Load(g, level) - y) * g[kAssemblySteerTime]).Single(), p.z());
    }
    const f32 h = height();
    // True within one unit above the level: with the level at 4.5 and the offset height at 5.0, a
    // clone is placed at exactly 4.5.
    if (h > level && (Load(g, level) + Load(g, g[kFloatOne])).Single() > h) {
      PlaceClone(s, p.x(), level, p.z());
    }
    if (f32{p.y()} <= f32{g[kAboveLastSlot]}) {
      p.y() = (Load(g, p.y()) + g[kCameraShakeAtFraction]).Single();
      // The centre has to move too, since the next frame reads the height back from it; left out,
      // the set would stop after one step.
      EachFrom(s, 0, [&](u32 i) { s.MoveTo(s.Second(i), s.Point()); });
    } else {
      s.SetState(20);
      s.r.phase_stamp() = s.Now();
      EachFrom(s, 1, [&](u32 i) { s.Show(s.Second(i), kLit); });
      s.SetCue(1);
    }
    // Stations follow in half steps while more than 0.1 of room is left: at 3.0 the room is 1.0
    // and they go to 3.5, at 3.95 it is 0.05 and they stay.
    const Real room = Load(g, g[kPatchWeight4]) - Load(g, s.r.station_height());
    if (f32{p.y()} > f32{g[kGroupItemRiseHeight]} && room.value() > g[kCameraNearJump]) {
      s.r.station_height() = (Load(g, s.r.station_height()) + Load(g, g[kFloatHalf])).Single();
      g.Call(sym::game::AngleSlotRecordPlaceStations, s.self.address, f32{s.r.station_height()},
             0u);
    }
  }
  // Runs on each rising frame, even without a centre. A signal from member 1 or an old enough
  // stamp therefore leads to state 21 before the top is reached, and overrides a state 20 just
  // written.
  RaisedHold(s);
}

void RaisedHold(const Step& s) {
  if (!s.Signalled(s.Second(1)) && !(s.Now() - s.r.phase_stamp() > kRaisedHold)) return;
  EachFrom(s, 1, [&](u32 i) { s.Show(s.Second(i), kDown); });
  s.SetState(21);
}

void EndOfCycle(const Step& s) {
  // The hold does not renew the stamp, so the 26000 ms count from the top of the rise and include
  // the hold's 16000.
  if (!s.Signalled(s.Second(1)) && !(s.Now() - s.r.phase_stamp() > kCycleEnd)) return;
  EachFrom(s, 1, [&](u32 i) { s.SetInWorld(s.Second(i), 0); });
  const u32 q = s.g.Call(sym::game::HandleGetPosition, s.Table(), s.Second(0));
  EachFrom(s, 1, [&](u32 i) {
    s.SetInWorld(s.Main(i), 1);
    s.MoveTo(s.Main(i), q);
  });
  s.g.Call(sym::game::AngleSlotRecordSetupStage, s.self.address);
  // state() is the level's own state word and SetState writes the challenge's. Both follow the
  // stage set-up, so these values stand over anything it left there.
  s.r.state() = 2;
  s.SetState(24);
  s.r.phase() = 3;
  s.PostCue(kCycleCue);
  s.r.phase_stamp() = s.Now();
}

void Closing(const Step& s) {
  Env& g = s.g;
  g.Call(sym::game::AngleSlotRecordGatherSlots, s.self.address);
  // Here the stage serves as a frame counter. Waves() reads it after the increment, so a stage of
  // 7 on entry reaches the comparison below as 8, and each equality test holds on a single frame.
  s.r.stage() = static_cast<s32>(s.Waves() + 1);
  if (s.Waves() == kPlacedAt) {
    const u32 q = g.Call(sym::game::HandleGetPosition, s.Table(), s.Main(0));
    const u32 objects = s.r.level_objects();
    const u32 o = g.Call(sym::game::LevelObjectFindById, objects, Template(s));
    if (q != 0 && o != 0) {
      g.Call(sym::game::LevelObjectSetTransform, objects, o, q);
      g.Call(sym::game::SimBodyClearThunk, o);
    }
  }
  const u32 camera = s.Camera();
  // The flag is set once the request succeeds, which keeps later frames from asking again.
  if (camera != 0 && g[kChallengeViewFlag] == 0) {
    g.Call(sym::game::CameraGetFrame, camera, s.CameraFrameLocal());
    ViewRequest v;
    for (u32 k = 0; k < 3; ++k) {
      v.point[k] = kClosingPoint[k];
      v.centre[k] = g[CurrentActor(g)].position()[k];
    }
    // The yaw comes from the frame local, so CameraGetFrame has to fill it first.
    v.shot_words[0] = std::bit_cast<u32>(f32{g[Guest<CameraFrame>{s.CameraFrameLocal()}].yaw()});
    for (u32 k = 0; k < 3; ++k) v.shot_words[1 + k] = std::bit_cast<u32>(kClosingShot[k]);
    v.half_xz = g[kCameraFrameDeltaCap];
    v.half_y = g[kSplitBucketNumerator];
    // Without a shot record no event is added, and a later frame tries again.
    if (RequestView(g, camera, v)) {
      g[kChallengeViewFlag] = 1;
      g.Call(sym::game::UpdateAudioState, kClosingAudio);
    }
  }
  if (s.Waves() == kActionAt) {
    const Guest<ActorRecord> player = CurrentActor(g);
    g.Call(sym::game::ApplyObjectAction, player.address, kPlayerAction);
    // Adds bit 0 and keeps the rest: 0x40 becomes 0x41.
    g[player].flags() = g[player].flags() | 1u;
  }
}

}  // namespace qv::game::group_challenge
