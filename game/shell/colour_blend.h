#pragma once
// The debug menu's colour blend: the first colour's hue and scaled saturation with the two
// colours' brightness mixed, through hue, saturation and value (16.16 fixed point on the
// way there, the six-sector formula in floats on the way back).

#include "runtime/guest.h"

namespace qv::game {

// A colour as floats, red, green, blue and alpha; and hue, saturation and value.
struct WorkingColour : GuestRecord<16> {
  auto red() const { return Field<f32, 0>(); }
  auto green() const { return Field<f32, 4>(); }
  auto blue() const { return Field<f32, 8>(); }
  auto alpha() const { return Field<f32, 12>(); }
};
struct Hsv : GuestRecord<12> {
  auto hue() const { return Field<f32, 0>(); }
  auto saturation() const { return Field<f32, 4>(); }
  auto value() const { return Field<f32, 8>(); }
};

u32 ColourBlend(Env& g, u32 a, u32 b, f32 t, u32 out);
void RgbToHsv(Env& g, u32 colour, u32 hsv);
void HsvToRgb(Env& g, u32 colour, u32 hsv);

}  // namespace qv::game
