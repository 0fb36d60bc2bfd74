/*
 * Plays a camera sequence one step per update, driven by the zone that the controller points to.
 * The update compares the zone's rate with a global limit and runs either a travel along the spots
 * or a cut under a fade; both save the view, move the camera, hold and normally go back. Progress
 * between updates is kept in the controller: an unstarted flag, a phase and a clock that marks the
 * start of the current wait. The zone is removed at the end, so nothing may be read from it
 * afterwards.
 */
#include "game/camera/camera_sequence.h"

#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/camera/frame_nudge.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kFrameBytes = CameraFrame::kSize;
constexpr u32 kAxisBytes = 12;
constexpr u32 kRightRow = 0;
constexpr u32 kAtRow = 2;
constexpr u8 kAlongAt = 1;
constexpr u8 kAlongRight = 2;
constexpr u32 kModeFree = 0;
constexpr u32 kModeFollow = 1;
constexpr u32 kStayHold = 10000;
constexpr u32 kFadeTime = 500;
constexpr s32 kFadeLevel = 0;
constexpr f32 kPitchCap = 89.0f;

CameraFrame ReadFrame(Env& g, Guest<CameraController> self, u32 local) {
  g.Call(sym::game::CameraGetFrame, self.address, local);
  return g[Guest<CameraFrame>{local}];
}

void ClearSavedView(const CameraController& c) {
  for (u32 i = 0; i < 3; ++i) {
    c.sequence_angles()[i] = 0.0f;
    c.sequence_look_at()[i] = 0.0f;
  }
}

void SaveView(const CameraController& c, const CameraFrame& f) {
  c.sequence_look_at()[0] = f32{f.look_x()};
  c.sequence_look_at()[1] = f32{f.look_y()};
  c.sequence_look_at()[2] = f32{f.look_z()};
  c.sequence_angles()[0] = f32{f.yaw()};
  c.sequence_angles()[1] = f32{f.pitch()};
  c.sequence_angles()[2] = f32{f.distance()};
}

// Moves the camera by the differences between the given view and the frame.
void MoveTo(Env& g, Guest<CameraController> self, const CameraFrame& f, Vec3Value look, f32 yaw,
            f32 pitch, f32 distance) {
  // The frame was read before this step and is not read again, so the nudge takes its differences
  // from the old view: a saved yaw of 10 against a frame yaw of 40 turns by -30.
  g.Call(sym::game::CameraStep, self.address, look.x.Single(), look.y.Single(), look.z.Single());
  NudgeCamera(g, self.address, PointerTo(f), yaw, pitch, distance);
}

void RestoreView(Env& g, Guest<CameraController> self, u32 local) {
  const CameraController c = g[self];
  const CameraFrame f = ReadFrame(g, self, local);
  const Vec3Value look{Load(g, c.sequence_look_at()[0]), Load(g, c.sequence_look_at()[1]),
                       Load(g, c.sequence_look_at()[2])};
  MoveTo(g, self, f, look, c.sequence_angles()[0], c.sequence_angles()[1], c.sequence_angles()[2]);
}

// The zone is freed here, so its id is taken before.
void EndSequence(Env& g, Guest<CameraController> self, u32 zone_id, bool clear_view) {
  const CameraController c = g[self];
  c.sequence_active() = 0;
  if (c.sequence_mode() == kModeFollow) {
    g.Call(sym::game::CameraSetMode1, self.address);
    c.arrived() = 1;
  } else if (c.sequence_mode() == kModeFree) {
    g.Call(sym::game::CameraStateSetOptionByte, u32{c.sequence_option()});
  }
  g.Call(sym::game::RemoveCameraZone, self.address, zone_id);
  c.sequence_zone() = 0;
  c.sequence_phase() = 0;
  c.sequence_unstarted() = 1;
  if (clear_view) ClearSavedView(c);
}

// Lines the frame's look-at point up with the tracked object across the chosen camera axis,
// flattened; a vertical axis flattens to nothing and moves nothing across.
void AlignWithTracked(Env& g, const CameraController& c, const CameraFrame& f, u32 axis) {
  const u8 option = c.sequence_option();
  if (option != kAlongAt && option != kAlongRight) return;
  const Guest<Frame> frame = g[Guest<Camera>{c.camera()}].frame();
  const Vec3 row = g[MatrixRow(g[frame].modelling(), option == kAlongAt ? kAtRow : kRightRow)];
  const Vec3 w = g[Guest<Vec3>{axis}];
  w.x() = f32{row.x()};
  w.y() = 0.0f;
  w.z() = f32{row.z()};
  // The position a sequence lines the camera up with.
  const auto tracked = g[CurrentActor(g)].position_b();
  const f32 vx = tracked[0];
  const f32 vy = tracked[1];
  const f32 vz = tracked[2];
  if (f32{w.x()} != 0.0f || f32{w.z()} != 0.0f) {
    g.Call(sym::game::Vec3Normalize, axis, axis);
    const Vec3Value d{Load(g, vx) - Load(g, f.look_x()), Load(g, 0.0f),
                      Load(g, vz) - Load(g, f.look_z())};
    // With an at row of (0, 0.6, 0.8) the flattened axis is (0, 0, 1). A tracked object at (5, 7,
    // 9) and a look-at point of (1, 2, 3) differ by (4, 0, 6), so s is 6 and z moves from 3 to 9,
    // while x stays 1.
    const Real s = Dot(LoadVec3(g, Guest<Vec3>{axis}), d);
    if (s.Single() != 0.0f) {
      f.look_x() = (Load(g, f.look_x()) + s * Load(g, w.x())).Single();
      f.look_z() = (Load(g, f.look_z()) + s * Load(g, w.z())).Single();
    }
  }
  f.look_y() = vy;
}

void PathForm(Env& g, Guest<CameraController> self, const CameraZone& e, u32 now) {
  const CameraController c = g[self];
  // The rate is a start delay, and since the hold resets the clock it also applies there: with a
  // rate of 200 and a fade of 100 the way back starts after 200. The unsigned subtraction stays
  // right when the clock wraps.
  if (static_cast<f32>(now - c.sequence_clock()) < f32{e.rate()}) return;
  const GuestFrame locals(g, self.address, kFrameBytes + kAxisBytes);
  const u32 local = locals.Local(kFrameBytes + 4, kFrameBytes);
  const CameraFrame f = ReadFrame(g, self, local);
  // The alignment changes only the local frame, not the camera; it takes effect through SaveView,
  // as the view to go back to.
  if (c.sequence_mode() == kModeFree)
    AlignWithTracked(g, c, f, locals.Local(kFrameBytes + kAxisBytes + 4, kAxisBytes));
  if (c.sequence_phase() != 0) {
    const u32 id = e.id();
    // A hold this long means stay: the sequence ends without waiting it out, and neither the old
    // view nor the old mode is put back.
    if (e.fade() >= kStayHold) {
      c.sequence_active() = 0;
      c.sequence_phase() = 0;
      c.sequence_unstarted() = 1;
      g.Call(sym::game::RemoveCameraZone, self.address, id);
      c.sequence_zone() = 0;
      ClearSavedView(c);
    } else if (now - c.sequence_clock() >= e.fade()) {
      RestoreView(g, self, local);
      EndSequence(g, self, id, false);
    }
    return;
  }
  if (c.sequence_unstarted() != 0) {
    SaveView(c, f);
    // The negated test also catches a NaN pitch. With a limit of 80, a pitch of 80 is saved as 89
    // and 79.5 is kept.
    if (!(f32{f.pitch()} < f32{g[kSequencePitchLimit]})) c.sequence_angles()[1] = kPitchCap;
    c.sequence_unstarted() = 0;
    c.spot_index() = 1;
    c.spot_cache() = 0;
  }
  if (g.Call(sym::game::CameraSpotPathStep, self.address) != 1) {
    c.sequence_phase() = 1;
    c.sequence_clock() = now;
  }
}

void CutForm(Env& g, Guest<CameraController> self, const CameraZone& e, u32 now) {
  const CameraController c = g[self];
  if (c.sequence_unstarted() != 0) {
    g.Call(sym::game::ScreenFadeStartMode1, kFadeTime, kFadeLevel);
    c.sequence_unstarted() = 0;
    // Clock 0 means the jump has not happened yet; a stale value here would skip it.
    c.sequence_clock() = 0;
    return;
  }
  const GuestFrame locals(g, self.address, kFrameBytes);
  const u32 local = locals.Local(kFrameBytes + 4, kFrameBytes);
  if (g.Call(sym::game::AudioFrameAndClock) == 0 && c.sequence_clock() == 0) {
    const CameraFrame f = ReadFrame(g, self, local);
    SaveView(c, f);
    for (u32 spot = e.first_spot(); spot != 0; spot = g[Guest<CameraSpot>{spot}].next()) {
      const CameraSpot p = g[Guest<CameraSpot>{spot}];
      // Without a spot of that number the camera does not move, but the hold and the way back
      // still run.
      if (p.number() != e.spot_count()) continue;
      MoveTo(g, self, f, LoadVec3(g, p.look_at()), p.yaw(), p.pitch(), p.distance());
      break;
    }
    c.sequence_clock() = now;
    c.sequence_phase() = 0;
  }
  if (c.sequence_clock() == 0) return;
  if (c.sequence_phase() == 0 && now - c.sequence_clock() >= e.fade()) {
    g.Call(sym::game::ScreenFadeStartMode1, kFadeTime, kFadeLevel);
    c.sequence_phase() = 1;
  }
  // Relies on the call giving non-zero once the fade above has begun; if it gave 0, the way back
  // would run in the same update, before the fade had any time.
  if (c.sequence_phase() != 0 && g.Call(sym::game::AudioFrameAndClock) == 0) {
    const u32 id = e.id();
    // Must come first, because EndSequence clears the saved view here.
    RestoreView(g, self, local);
    EndSequence(g, self, id, true);
  }
}

}  // namespace

void CameraSequenceUpdate(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  const u32 zone = c.sequence_zone();
  if (zone == 0) {
    c.sequence_active() = 0;
    return;
  }
  const CameraZone e = g[Guest<CameraZone>{zone}];
  const u32 now = g[CurrentWorldRoot(g)].time();
  if (f32{e.rate()} < f32{g[kSequenceCutDelay]}) {
    PathForm(g, self, e, now);
  } else {
    CutForm(g, self, e, now);
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::CameraSequenceUpdate)};

}  // namespace
}  // namespace qv::game
