#pragma once
// A vector font drawn as 2-D lines: each character a run of strokes on a 128 x 128 grid in
// the image's data, registered by character code; a draw turns a text into one line list in
// a vertex buffer that belongs to the caller's style and grows as needed.

#include "runtime/guest.h"

namespace qv::game {

struct LineFontStyle : GuestRecord<24> {
  auto width() const { return Field<f32, 0>(); }
  auto height() const { return Field<f32, 4>(); }
  auto colour() const { return Field<u8[4], 8>(); }
  auto rhw() const { return Field<f32, 12>(); }
  auto buffer() const { return Field<u32, 16>(); }
  auto capacity() const { return Field<s32, 20>(); }
};

u32 LineFontInit(Env& g);
void LineFontRegister(Env& g, u32 code, u32 glyph);
u32 LineFontStyleCreate(Env& g, u32 camera, u32 colour, u32 size);
u32 LineFontStyleRelease(Env& g, u32 style);
void LineFontDraw(Env& g, u32 style, u32 position, u32 text);

}  // namespace qv::game
