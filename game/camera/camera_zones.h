#pragma once
// The camera controller's zones: the zone and spot records, and the doubly linked list the
// controller keeps them in with ids from 0x9000000 upward, their addition from a
// description, removal by id and release.
// A zone that cannot be allocated is not added.

#include "engine/transforms/engine_float.h"
#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// A point the camera visits in a kind-5 zone: its look-at point, orbit values and speed.
struct CameraSpot : GuestRecord<40> {
  auto number() const { return Field<u32, 0>(); }
  Guest<Vec3> look_at() const { return {Address() + 4}; }
  auto yaw() const { return Field<f32, 16>(); }
  auto pitch() const { return Field<f32, 20>(); }
  auto distance() const { return Field<f32, 24>(); }
  auto speed() const { return Field<f32, 28>(); }
  auto next() const { return Field<u32, 32>(); }
  // Only the copies a snapshot makes link back.
  auto previous() const { return Field<u32, 36>(); }
};
static_assert(CameraSpot::kSize == 40);
// What a spot holds before its links, as the stream carries it.
inline constexpr u32 kCameraSpotBytes = 32;

struct CameraZone : GuestRecord<192> {
  auto id() const { return Field<u32, 0>(); }
  auto kind() const { return Field<s32, 4>(); }
  auto shake() const { return Field<u32, 8>(); }
  Guest<Vec3> point() const { return {Address() + 12}; }
  auto rate() const { return Field<f32, 24>(); }
  auto path_id() const { return Field<u32, 28>(); }
  auto shake_a() const { return Field<u32, 32>(); }
  auto shake_b() const { return Field<u32, 36>(); }
  Guest<Vec3> angles() const { return {Address() + 40}; }
  auto fade() const { return Field<u32, 52>(); }
  auto option() const { return Field<u32, 56>(); }
  auto lock() const { return Field<u32, 60>(); }
  auto on_leave() const { return Field<u32, 64>(); }
  auto spot_count() const { return Field<u32, 68>(); }
  auto swap() const { return Field<u32, 72>(); }
  auto first_spot() const { return Field<u32, 76>(); }
  u32 box() const { return Address() + 80; }
  u32 matrix() const { return Address() + 112; }
  auto started() const { return Field<u32, 176>(); }
  auto previous() const { return Field<u32, 180>(); }
  auto next() const { return Field<u32, 184>(); }
};
static_assert(CameraZone::kSize == 192);
inline constexpr s32 kSpotZoneKind = 5;
inline constexpr u32 kFirstZoneId = 0x9000000;
inline constexpr u32 kLastZoneId = 0x9FFFFFF;
// The body of a zone from its kind to its swap flag, the trigger box and the matrix.
inline constexpr u32 kZoneBodyOffset = 4;
inline constexpr u32 kZoneBodyBytes = 72;
inline constexpr u32 kZoneBoxBytes = 24;
inline constexpr u32 kZoneMatrixBytes = 64;

// The new zone's id; 0 without memory for it.
u32 AddCameraZone(Env& g, Guest<CameraController> self, u32 desc);
// 0 when every id of the range is taken.
u32 CameraZoneNewId(Env& g, Guest<CameraController> self);
u32 RemoveCameraZone(Env& g, Guest<CameraController> self, u32 id);
u32 RemoveAllCameraZones(Env& g, Guest<CameraController> self);
// Forgets the zones without releasing them.
u32 CameraZoneListReset(Env& g, Guest<CameraController> self);
// Frees as many spots of the zone's list as its count says, up to the list's end.
void ReleaseZoneSpots(Env& g, u32 zone);

}  // namespace qv::game
