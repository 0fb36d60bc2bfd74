#pragma once
// The two component records entities embed: the reference component (a level object named
// by id, the node found or copied for it, and a placement matrix whose position row places
// it) and the shake component (three amplitudes fed to the pads and the camera, a mode and
// a deadline).

#include "runtime/guest.h"

namespace qv::game {

struct ComponentRef : GuestRecord<96> {
  auto vtable() const { return Field<u32, 0>(); }
  auto id() const { return Field<u32, 16>(); }
  // The level-object node; 0 while the component is unbound.
  auto node() const { return Field<u32, 20>(); }
  static constexpr u32 kMatrix = 32;
  static constexpr u32 kMatrixSize = 64;
  static constexpr u32 kPosition = 80;
  auto position() const { return Field<f32[3], kPosition>(); }
};

struct ComponentShake : GuestRecord<24> {
  auto vtable() const { return Field<u32, 0>(); }
  // Channels 1, 2 and 3.
  auto amplitudes() const { return Field<s32[3], 4>(); }
  auto mode() const { return Field<u32, 16>(); }
  auto deadline() const { return Field<u32, 20>(); }
};
// The shake's modes.
inline constexpr u32 kShakeStep = 0;
inline constexpr u32 kShakeModelTimer = 1;
inline constexpr u32 kShakeHold = 2;

}  // namespace qv::game
