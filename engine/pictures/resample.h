#pragma once
// Area-averaging resampling of 32-bit images: every destination pixel is the
// coverage-weighted mean of the source pixels under its footprint, positions in 16.16
// fixed point, weights and sums in single precision at every step.

#include "engine/pictures/image.h"
#include "runtime/guest.h"

namespace qv::game {

// A new 32-bit image of the size, or 0; other depths go through a 32-bit copy.
u32 ImageResample(Env& g, Guest<Image> source, s32 width, s32 height);
u32 ImageResampleInto(Env& g, Guest<Image> destination, Guest<Image> source);
// The mean over [x0, x1] x [y0, y1] into four floats at out (a register argument).
void ImageBoxSample(Env& g, u32 out, Guest<Image> image, s32 x0, s32 x1, s32 y0, s32 y1);
// The mean of the row at y over [x0, x1] into four floats at out (y, image and out are
// register arguments).
void ImageRowSpan(Env& g, s32 y, Guest<Image> image, u32 out, s32 x0, s32 x1);

}  // namespace qv::game
