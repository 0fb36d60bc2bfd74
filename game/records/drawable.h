#pragma once
// The 80-byte record of every 2-D quad of the menus, panels and overlays (its default set-up is
// in game/components/drawable.h).

#include "runtime/guest.h"

namespace qv::game {

// Four corners (u, v) of the texture, at +16 of a drawable: bottom-left, bottom-right,
// top-right, top-left of the picture.
struct TexCoordQuad : GuestRecord<32> {
  auto words() const { return Field<u32[8], 0>(); }
};

// Four RGBA colours, one per corner of a quad, in corner order.
struct QuadColours : GuestRecord<16> {
  auto bytes() const { return Field<u8[16], 0>(); }
};

struct Drawable : GuestRecord<80> {
  // The quad: position and size (the widget's x, y, w and h, fractions of the screen).
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto x_scale() const { return Field<f32, 8>(); }
  auto y_scale() const { return Field<f32, 12>(); }
  auto tex_coords() const { return Field<TexCoordQuad, 16>(); }
  // Four colour bytes; byte 3 is the one the screen fade scales.
  auto colour() const { return Field<u8[4], 48>(); }
  // The texture slot the picture comes from (the slot id); -1: no image.
  auto image_id() const { return Field<s32, 52>(); }
  // The texture resolved from the slot; 0 while not resolved.
  auto texture() const { return Field<u32, 56>(); }
  // The effect's speed, and its mode (0 plain).
  auto rate() const { return Field<f32, 60>(); }
  auto mode() const { return Field<u8, 64>(); }
  // Written with the mode by the widget's four-byte setter; no drawing reads them.
  auto mode_bytes() const { return Field<u8[3], 65>(); }
  // 1 asks the draw routine to restart the mode's clock.
  auto restart() const { return Field<s32, 68>(); }
  // The scales of w and h when the quad is drawn.
  auto x_factor() const { return Field<f32, 72>(); }
  auto y_factor() const { return Field<f32, 76>(); }
};

}  // namespace qv::game
