#pragma once
// The draw routine of bitmap fonts: each byte a textured quad in the paint's vertex slots,
// batched while the raster stays and 64 quads are not reached, coloured along the string
// when the paint's colours vary.

#include "engine/fonts/font.h"
#include "runtime/guest.h"

namespace qv::game {

// Draws nothing, moves nothing and gives 0 when the matrix stack is full.
Guest<Font> BitmapFontDrawString(Env& g, Guest<Font> font, u32 string, f32 height, u32 position,
                                 u32 paint);

}  // namespace qv::game
