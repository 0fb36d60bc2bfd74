#pragma once
// The co-op window's own small rasteriser: a BGRA picture with filled and framed rectangles,
// lines and text drawn as grayscale coverage from a face's glyphs.

#include <cstdint>
#include <string_view>
#include <vector>

#include "netplay/coop_window_fonts.h"
#include "platform/window_system.h"

namespace qv::netplay {

// 0xRRGGBB
using Rgb = uint32_t;

struct CoopPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // opaque, top row first
  // 0xRRGGBB; 0 outside the picture.
  Rgb PixelAt(int32_t x, int32_t y) const;
};

CoopPicture MakePicture(int32_t width, int32_t height, Rgb colour);
// Right and bottom edges excluded.
void FillRect(CoopPicture& picture, const platform::Rect& rect, Rgb colour);
// A one-pixel frame on the rectangle's inner edge.
void FrameRect(CoopPicture& picture, const platform::Rect& rect, Rgb colour);
// The pixels x0 <= x < x1 of row y.
void HorizontalLine(CoopPicture& picture, int32_t x0, int32_t x1, int32_t y, Rgb colour);
// Draws the text with its baseline at `baseline` from x onwards, inside `clip`; gives the
// advance, as the face measures it.
int DrawRun(CoopPicture& picture, const CoopFace& face, std::u16string_view text, int32_t x,
            int32_t baseline, Rgb colour, const platform::Rect& clip);

}  // namespace qv::netplay
