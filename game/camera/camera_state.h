#pragma once
// The game's one camera: the controller object that owns it for the world root, and the
// accessors through which game logic, the listener and the other camera routines read and set
// the state record (game/records/camera_state.h) that says how the engine camera is placed.

#include "game/records/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// The object that owns the camera for the world root (its member +24).
struct CameraController : GuestRecord<256> {
  static constexpr u32 kSubject = 96;
  auto vtable() const { return Field<u32, 0>(); }
  auto arrived() const { return Field<u32, 4>(); }
  // Cleared at construction; nothing reads it.
  auto reserved() const { return Field<u32, 8>(); }
  auto spot_cache() const { return Field<u32, 12>(); }
  auto spot_index() const { return Field<u32, 16>(); }
  auto sequence_unstarted() const { return Field<u32, 20>(); }
  auto sequence_phase() const { return Field<u32, 24>(); }
  auto save_snapshot() const { return Field<u32, 28>(); }
  // The view a sequence gives back: yaw, pitch, distance, then the look-at point.
  auto sequence_angles() const { return Field<f32[3], 32>(); }
  auto sequence_look_at() const { return Field<f32[3], 44>(); }
  auto follow() const { return Field<u32, 56>(); }
  auto approach_zone() const { return Field<u32, 60>(); }
  auto sequence_option() const { return Field<u8, 64>(); }
  auto snapshot_valid() const { return Field<u32, 68>(); }
  auto sequence_zone() const { return Field<u32, 72>(); }
  auto sequence_active() const { return Field<u32, 76>(); }
  auto approach_active() const { return Field<u32, 80>(); }
  auto sequence_clock() const { return Field<u32, 84>(); }
  auto sequence_mode() const { return Field<u32, 88>(); }
  auto hold() const { return Field<u32, 92>(); }
  // The subject record handed to the subject mode spans +96 to +191; these lie inside it.
  u32 subject() const { return Address() + kSubject; }
  auto look_goal() const { return Field<f32[3], 96>(); }
  auto previous_look_goal() const { return Field<f32[3], 108>(); }
  auto previous_tracked() const { return Field<f32[3], 120>(); }
  auto tracked() const { return Field<f32[3], 132>(); }
  auto tracked_side() const { return Field<f32[3], 144>(); }
  auto direction() const { return Field<f32[3], 156>(); }
  auto test_point() const { return Field<f32[3], 168>(); }
  auto previous_test_point() const { return Field<f32[3], 180>(); }
  auto camera() const { return Field<u32, 192>(); }
  auto zone_count() const { return Field<u32, 196>(); }
  auto first_zone() const { return Field<u32, 200>(); }
  // The snapshot: yaw, pitch, distance, the selection word, the mode, the look-at point, its
  // zone copies, the view offset and the option byte.
  auto snapshot_angles() const { return Field<f32[3], 204>(); }
  auto snapshot_selection() const { return Field<s32, 216>(); }
  auto snapshot_mode() const { return Field<s32, 220>(); }
  auto snapshot_look_at() const { return Field<f32[3], 224>(); }
  auto snapshot_first() const { return Field<u32, 236>(); }
  auto snapshot_count() const { return Field<u32, 240>(); }
  auto snapshot_view_offset() const { return Field<f32[2], 244>(); }
  auto snapshot_option() const { return Field<u8, 252>(); }
};
static_assert(CameraController::kSize == 256);

// The hidden pointer of a frame or lens getter is filled and given back. Without a camera
// the getters give zeros, and the mode and orbit getters -1.
u32 CameraStateGetFrame(Env& g, u32 out);
u32 CameraGetFrame(Env& g, Guest<CameraController> self, u32 out);
u32 CameraStateGetLens(Env& g, u32 out);
u32 CameraGetLens(Env& g, Guest<CameraController> self, u32 out);
s32 CameraStateGetMode(Env& g);
s32 CameraGetMode(Env& g, Guest<CameraController> self);
s32 CameraStateGetTarget(Env& g);
s32 CameraGetTarget(Env& g, Guest<CameraController> self);
u32 CameraStateSetTarget(Env& g, s32 orbit);
u32 CameraSetTarget(Env& g, Guest<CameraController> self, s32 orbit);
u32 CameraStateSetMode1(Env& g, u32 subject);
u32 CameraSetMode1(Env& g, Guest<CameraController> self);
u32 CameraEnterMode5(Env& g, Guest<CameraController> self, f32 a, f32 b);
u32 CameraStatePathRecord(Env& g);
u32 CameraGetSelectionWord(Env& g);
void CameraNoOp(Guest<CameraController> self);
u32 CameraStateGetGoalFrame(Env& g, u32 out);
u32 CameraStateSetViewOffset(Env& g, f32 x, f32 y);
// x in the low word, y in the high word.
u64 CameraStateGetViewOffset(Env& g);
u32 SetSelectionWord(Env& g, u32 value);
u8 CameraStateGetOptionByte(Env& g);
u32 CameraStateSetOptionByte(Env& g, u8 value);
u32 CameraStateClearMode5(Env& g);
u32 CameraClearMode5(Env& g, Guest<CameraController> self);

}  // namespace qv::game
