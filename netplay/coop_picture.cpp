/*
 * Draws into an in-memory BGRA array of four bytes a pixel. MakePicture sizes the array and fills
 * it; rectangles and lines then go through Put, which stores an opaque pixel, while DrawRun sends
 * glyph pixels through Blend, which mixes the colour over what is already there. Put and Blend
 * both drop points outside the picture, so a shape may overhang its edges. Nothing here locks, so
 * a picture must not be drawn on from two threads at once.
 */
#include "netplay/coop_picture.h"

#include <algorithm>
#include <cmath>

namespace qv::netplay {
namespace {

void Put(CoopPicture& picture, int32_t x, int32_t y, Rgb colour) {
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  uint8_t* p = &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
  // The lowest byte of the colour is blue, so 0xCEA64E is stored as 4E A6 CE FF.
  p[0] = colour & 0xFF;
  p[1] = (colour >> 8) & 0xFF;
  p[2] = (colour >> 16) & 0xFF;
  p[3] = 0xFF;
}

void Blend(CoopPicture& picture, int32_t x, int32_t y, Rgb colour, uint8_t coverage) {
  if (coverage == 0 || x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  uint8_t* p = &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
  const uint8_t source[3] = {static_cast<uint8_t>(colour & 0xFF),
                             static_cast<uint8_t>((colour >> 8) & 0xFF),
                             static_cast<uint8_t>((colour >> 16) & 0xFF)};
  // Adding 127 rounds the division to the nearest value: 200 at coverage 128 over 100 gives (25600
  // + 12700 + 127) / 255 = 150. Alpha keeps the 0xFF the fill gave it.
  for (int i = 0; i < 3; ++i)
    p[i] = static_cast<uint8_t>((source[i] * coverage + p[i] * (255 - coverage) + 127) / 255);
}

}  // namespace

Rgb CoopPicture::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
  return (Rgb{p[2]} << 16) | (Rgb{p[1]} << 8) | p[0];
}

CoopPicture MakePicture(int32_t width, int32_t height, Rgb colour) {
  CoopPicture picture;
  // A negative size becomes an empty picture, on which every drawing call here does nothing.
  picture.width = std::max(0, width);
  picture.height = std::max(0, height);
  picture.bgra.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  FillRect(picture, {0, 0, picture.width, picture.height}, colour);
  return picture;
}

void FillRect(CoopPicture& picture, const platform::Rect& rect, Rgb colour) {
  for (int32_t y = std::max(0, rect.top); y < std::min(picture.height, rect.bottom); ++y)
    HorizontalLine(picture, rect.left, rect.right, y, colour);
}

void FrameRect(CoopPicture& picture, const platform::Rect& rect, Rgb colour) {
  // Without this test a rectangle of no height would still get two rows, at top and at top - 1.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HorizontalLine(picture, rect.left, rect.right, rect.top, colour);
  HorizontalLine(picture, rect.left, rect.right, rect.bottom - 1, colour);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    Put(picture, rect.left, y, colour);
    Put(picture, rect.right - 1, y, colour);
  }
}

void HorizontalLine(CoopPicture& picture, int32_t x0, int32_t x1, int32_t y, Rgb colour) {
  for (int32_t x = std::max(0, x0); x < std::min(picture.width, x1); ++x)
    Put(picture, x, y, colour);
}

int DrawRun(CoopPicture& picture, const CoopFace& face, std::u16string_view text, int32_t x,
            int32_t baseline, Rgb colour, const platform::Rect& clip) {
  int32_t pen = x;
  std::vector<uint8_t> coverage;
  ForEachCodePoint(text, [&](char32_t c) {
    const int glyph = stbtt_FindGlyphIndex(&face.info, static_cast<int>(c));
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&face.info, glyph, &advance, &bearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&face.info, glyph, face.scale, face.scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space has an empty box: it draws nothing but still moves the pen.
    if (w > 0 && h > 0) {
      coverage.assign(static_cast<size_t>(w) * h, 0);
      stbtt_MakeGlyphBitmap(&face.info, coverage.data(), w, h, w, face.scale, face.scale, glyph);
      for (int row = 0; row < h; ++row) {
        // The box is relative to the pen and the baseline with y growing downwards, so y0 is
        // negative for a glyph that rises above the baseline.
        const int32_t py = baseline + y0 + row;
        if (py < clip.top || py >= clip.bottom) continue;
        for (int column = 0; column < w; ++column) {
          const int32_t px = pen + x0 + column;
          if (px < clip.left || px >= clip.right) continue;
          Blend(picture, px, py, colour, coverage[static_cast<size_t>(row) * w + column]);
        }
      }
    }
    // Each advance is rounded by itself to keep the pen on whole pixels. Clipped glyphs count as
    // well, so the returned width does not depend on the clip.
    pen += static_cast<int32_t>(std::lround(advance * face.scale));
  });
  return pen - x;
}

}  // namespace qv::netplay
