#pragma once
// Text in a font: widths in glyph heights, the height at which a font shows at its own
// pixel size, and strings broken into lines inside a box and drawn aligned.

#include "engine/fonts/font.h"
#include "runtime/guest.h"

namespace qv::game {

f32 TextMeasureWidth(Env& g, Guest<Font> font, u32 string, f32 scale);
Guest<Font> TextMeasure(Env& g, Guest<Font> font, u32 string, u32 width_out, u32 count_out);
f32 FontPixelHeight(Env& g, Guest<Font> font);
// 0 also when a line could take nothing and the pen would not move down, where the lines
// would repeat without end.
Guest<Font> TextDrawWrapped(Env& g, Guest<Font> font, u32 string, f32 height, u32 box,
                            s32 alignment, u32 paint);

}  // namespace qv::game
