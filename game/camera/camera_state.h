#pragma once
// The game's one camera: the state record in guest globals that says how the engine camera
// is placed (mode, orbit flag, lens, current and goal frame, the modes' working values),
// the controller object that owns it for the world root, and the accessors through which
// game logic, the listener and the other camera routines read and set that state.

#include "engine/transforms/matrix.h"
#include "game/camera/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// Eye, look-at point, yaw and pitch in degrees, and the eye's distance from the point.
struct CameraFrame : GuestRecord<36> {
  static constexpr u32 kEye = 0;
  static constexpr u32 kLookAt = 12;
  static constexpr u32 kFloats = 9;
  auto eye() const { return Field<f32[3], kEye>(); }
  auto eye_x() const { return Field<f32, 0>(); }
  auto eye_y() const { return Field<f32, 4>(); }
  auto eye_z() const { return Field<f32, 8>(); }
  auto look_x() const { return Field<f32, 12>(); }
  auto look_y() const { return Field<f32, 16>(); }
  auto look_z() const { return Field<f32, 20>(); }
  auto yaw() const { return Field<f32, 24>(); }
  auto pitch() const { return Field<f32, 28>(); }
  auto distance() const { return Field<f32, 32>(); }
  // The nine floats as bits, for copies that keep every pattern.
  auto words() const { return Field<u32[kFloats], 0>(); }
};
static_assert(CameraFrame::kSize == 4 * CameraFrame::kFloats);

struct CameraLens : GuestRecord<28> {
  auto near_clip() const { return Field<f32, 0>(); }
  auto far_clip() const { return Field<f32, 4>(); }
  auto projection() const { return Field<s32, 8>(); }
  auto view_offset_x() const { return Field<f32, 12>(); }
  auto view_offset_y() const { return Field<f32, 16>(); }
  auto window_width() const { return Field<f32, 20>(); }
  auto window_height() const { return Field<f32, 24>(); }
};
static_assert(CameraLens::kSize == 28);
// The projection kind of a perspective camera; any other is parallel.
constexpr s32 kPerspectiveLens = 1;

// The block configuration copies from a caller's record.
struct CameraSettings : GuestRecord<108> {
  auto mode() const { return Field<s32, 0>(); }
  auto orbit() const { return Field<s32, 4>(); }
  Guest<CameraLens> lens() const { return {Address() + 8}; }
  Guest<CameraFrame> frame() const { return {Address() + 36}; }
  Guest<CameraFrame> goal() const { return {Address() + 72}; }
};
static_assert(CameraSettings::kSize == 108);

struct CameraState : GuestRecord<260> {
  auto path_id() const { return Field<u32, 0x00>(); }
  auto path_parameter() const { return Field<f32, 0x04>(); }
  Guest<Matrix> path_matrix() const { return {Address() + 0x10}; }
  Guest<Vec3> tracked() const { return {Address() + 0x50}; }
  auto tracked_x() const { return Field<f32, 0x50>(); }
  auto tracked_y() const { return Field<f32, 0x54>(); }
  auto tracked_z() const { return Field<f32, 0x58>(); }
  auto resume_mode() const { return Field<s32, 0x5C>(); }
  Guest<CameraSettings> settings() const { return {Address() + 0x60}; }
  auto mode() const { return Field<s32, 0x60>(); }
  auto orbit() const { return Field<s32, 0x64>(); }
  Guest<CameraLens> lens() const { return {Address() + 0x68}; }
  auto projection() const { return Field<s32, 0x70>(); }
  auto view_offset_x() const { return Field<f32, 0x74>(); }
  auto view_offset_y() const { return Field<f32, 0x78>(); }
  auto window_width() const { return Field<f32, 0x7C>(); }
  auto window_height() const { return Field<f32, 0x80>(); }
  Guest<CameraFrame> frame() const { return {Address() + 0x84}; }
  Guest<CameraFrame> goal() const { return {Address() + 0xA8}; }
  auto hold() const { return Field<s32, 0xCC>(); }
  auto selection() const { return Field<u32, 0xD0>(); }
  auto camera() const { return Field<u32, 0xD4>(); }
  auto world() const { return Field<u32, 0xD8>(); }
  auto shake_amplitude() const { return Field<f32, 0xDC>(); }
  auto shake_period() const { return Field<f32, 0xE0>(); }
  auto rate() const { return Field<f32, 0xE4>(); }
  auto subject() const { return Field<u32, 0xE8>(); }
  auto pending_yaw() const { return Field<f32, 0xEC>(); }
  auto configured() const { return Field<s32, 0xF0>(); }
  auto option_byte() const { return Field<u8, 0xF4>(); }
  auto shake_work() const { return Field<u32[3], 0xF8>(); }
};
// The record runs to 0x333964.
static_assert(CameraState::kSize == 0x104);

inline CameraState CameraStateRecord(const Env& g) {
  return g[kCameraState];
}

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
