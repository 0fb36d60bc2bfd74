#pragma once
// The ribbon the world record holds at its +52: a strip that grows along a curve from a
// start point towards an end point, drawn as a model in the world.

#include "runtime/guest.h"

namespace qv::game {

// What the ribbon's mesh is built into: the model, two engine objects released with it and
// the model part that carries the strip's geometry.
struct RibbonModel : GuestRecord<16> {
  auto model() const { return Field<u32, 0>(); }
  auto first_object() const { return Field<u32, 4>(); }
  auto second_object() const { return Field<u32, 8>(); }
  auto part() const { return Field<u32, 12>(); }
};

// Its frame counter (0 to 74), the guiding curve (an engine primitive, 0 when there is none)
// and its four control points; its start direction, its end point and start point relative
// to the model position, the model position, the clock it started at, its model record and
// its state (0 idle, 1 start, 2 growing, 3 finish).
struct Ribbon : GuestRecord<132> {
  static constexpr u32 kModelRecord = 112;
  static constexpr u32 kLastFrame = 74;

  auto vtable() const { return Field<u32, 0>(); }
  auto frame_counter() const { return Field<u32, 4>(); }
  auto curve() const { return Field<u32, 8>(); }
  auto control_points() const { return Field<f32[12], 12>(); }
  auto start_direction() const { return Field<f32[3], 60>(); }
  auto end_offset() const { return Field<f32[3], 72>(); }
  auto start_point() const { return Field<f32[3], 84>(); }
  auto model_position() const { return Field<f32[3], 96>(); }
  auto time_base() const { return Field<u32, 108>(); }
  Guest<RibbonModel> model_record() const { return {Address() + kModelRecord}; }
  auto state() const { return Field<u32, 128>(); }
};
static_assert(Ribbon::kModelRecord + RibbonModel::kSize == 128);

}  // namespace qv::game
