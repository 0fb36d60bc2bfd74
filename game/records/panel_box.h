#pragma once
// The framed panel box's record: a rectangle of equal cells from one picture sheet, its nine-part
// border and its fill. Its set-up and drawing are in game/frontend/panel_box.h.

#include "game/records/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

struct PanelBox : GuestRecord<236> {
  static constexpr u32 kParts = 8;
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto cell_width() const { return Field<f32, 8>(); }
  auto cell_height() const { return Field<f32, 12>(); }
  auto columns() const { return Field<u8, 16>(); }
  auto rows() const { return Field<u8, 17>(); }
  // The sheet rectangle (u, v, width, height) of each border part; a negative size mirrors.
  auto parts() const { return Field<s8[4 * kParts], 18>(); }
  auto border() const { return Field<Drawable, 52>(); }
  auto fill() const { return Field<u32, 132>(); }
  auto fill_x() const { return Field<f32, 136>(); }
  auto fill_y() const { return Field<f32, 140>(); }
  auto fill_width() const { return Field<f32, 144>(); }
  auto fill_height() const { return Field<f32, 148>(); }
  auto fill_columns() const { return Field<s8, 152>(); }
  auto fill_rows() const { return Field<s8, 153>(); }
  auto fill_stamp() const { return Field<Drawable, 156>(); }
};

}  // namespace qv::game
