#pragma once
// The record that names a console surface without owning it, as the backend interface
// and the state record pass it.

#include <cstdint>

namespace qv::gpu {

// All four words are 0 when there is no surface.
struct SurfaceRef {
  uint32_t surface = 0;  // guest address of the resource header
  uint32_t data = 0;     // header + 4: physical address of the pixels
  uint32_t format = 0;   // header + 12
  uint32_t size = 0;     // header + 16
};
static_assert(sizeof(SurfaceRef) == 16);

// The picture Present shows.
using PresentInfo = SurfaceRef;

// A rectangle as the game gives it: clear rectangles and scissors.
struct Rect {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
};
static_assert(sizeof(Rect) == 16);

}  // namespace qv::gpu
