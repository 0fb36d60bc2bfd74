#pragma once
// The ribbon the world record holds at its +52: a strip that grows along a curve from a
// start point towards an end point, drawn as a model in the world.

#include "runtime/guest.h"

namespace qv::game {

// Its frame counter (0 to 74), its start direction, its end point relative to the model
// position, its start point, the model position, the clock it started at and its state (0
// idle, 1 start, 2 growing, 3 finish).
struct Ribbon : GuestRecord<132> {
  auto vtable() const { return Field<u32, 0>(); }
  auto frame_counter() const { return Field<u32, 4>(); }
  auto start_direction() const { return Field<f32[3], 60>(); }
  auto end_offset() const { return Field<f32[3], 72>(); }
  auto start_point() const { return Field<f32[3], 84>(); }
  auto model_position() const { return Field<f32[3], 96>(); }
  auto time_base() const { return Field<u32, 108>(); }
  auto state() const { return Field<u32, 128>(); }
};

}  // namespace qv::game
