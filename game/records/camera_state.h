#pragma once
// The state record of the game's one camera, in guest globals: how the engine camera is placed
// (mode, orbit flag, lens, current and goal frame, the modes' working values). The camera's
// routines and the controller that owns it are in game/camera/camera_state.h.

#include "engine/transforms/matrix.h"
#include "game/records/image_data.h"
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

// At kCameraState, the record runs to 0x333964.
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

inline CameraState CameraStateRecord(const Env& g) {
  return g[kCameraState];
}

}  // namespace qv::game
