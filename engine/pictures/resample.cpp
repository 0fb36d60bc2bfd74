/*
 * Resamples 32-bit images by averaging, for each destination pixel, the source area it covers.
 * ImageResampleInto steps a 16.16 footprint across the source, BoxSample splits it into rows and
 * RowSpan splits each row into pixels; both divide by the covered length, so their results are
 * means. ImageResample wraps this with allocation and a temporary copy for other depths. The scale
 * constants are read from guest memory once per call and passed down.
 */
#include "engine/pictures/resample.h"

#include <array>
#include <limits>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

using Sample = std::array<f32, 4>;

struct Scales {
  f32 channel, fixed_to_float, float_to_fixed, numerator, out_scale, out_bias;
};

// The values fill Scales by position, so their order must follow the field order.
Scales LoadScales(const Env& g) {
  return {g.Load<f32>(kPaletteChannelScale),  g.Load<f32>(kResampleFixedToFloat),
          g.Load<f32>(kResampleFloatToFixed), g.Load<f32>(kResampleNumerator),
          g.Load<f32>(kResampleOutputScale),  g.Load<f32>(kResampleOutputBias)};
}

// cpu::TruncateToInt's result (the integer-indefinite value for NaN and values out of
// range), inline for the per-pixel loops.
s32 Truncate(f32 value) {
  // Written as a negated test so that NaN, which fails every comparison, returns here as well.
  // -2147483649 rounds to -2147483648 as a float, so exactly -2^31 also leaves here, with the same
  // result the cast would give.
  if (!(value > -2147483649.0f && value < 2147483648.0f)) return std::numeric_limits<s32>::min();
  return static_cast<s32>(value);
}

// Only truncates; callers have already multiplied by float_to_fixed.
s32 ToFixed(f32 value) {
  return Truncate(value);
}

// Subtracts as unsigned so that a wrap is defined. With a scale of 1/65536, 0x8000 to 0x18000
// gives 1.0.
f32 Length(s32 from, s32 to, const Scales& s) {
  return static_cast<f32>(static_cast<s32>(static_cast<u32>(to) - static_cast<u32>(from))) *
         s.fixed_to_float;
}

f32 Channel(u32 pixel_word, u32 k) {
  return static_cast<f32>(pixel_word >> (8 * k) & 0xFF);
}

void AddPixel(const Env& g, u32 pixel, f32 weight, const Scales& s, Sample& out) {
  const u32 word = g.Load<u32>(pixel);
  for (u32 k = 0; k < 4; ++k) out[k] = out[k] + Channel(word, k) * s.channel * weight;
}

// Needs x1 past x0, because the length is a divisor and the loop only moves right. From 0x8000 to
// 0x18000 it takes half of pixel 0 and half of pixel 1. Only the whole part of y matters.
Sample RowSpan(const Env& g, s32 x0, s32 x1, s32 y, const Image& image, const Scales& s) {
  const u32 row = image.pixels() + static_cast<u32>((y >> 16) * s32{image.stride()});
  const s32 p0 = x0 >> 16, p1 = x1 >> 16;
  const f32 length = Length(x0, x1, s);
  Sample out{};
  if (p0 == p1) {
    const u32 word = g.Load<u32>(row + 4 * static_cast<u32>(p0));
    for (u32 k = 0; k < 4; ++k) out[k] = Channel(word, k) * s.channel * length;
  } else {
    s32 x = ToFixed(static_cast<f32>(p0 + 1) * s.float_to_fixed);
    AddPixel(g, row + 4 * static_cast<u32>(p0), Length(x0, x, s), s, out);
    for (; (x >> 16) != p1; x += 0x10000) {
      const u32 word = g.Load<u32>(row + 4 * static_cast<u32>(x >> 16));
      for (u32 k = 0; k < 4; ++k) out[k] = out[k] + Channel(word, k) * s.channel;
    }
    // x now stands on the left edge of p1. If x1 is on that edge too the weight is 0, but the
    // pixel is still read, so it must exist.
    AddPixel(g, row + 4 * static_cast<u32>(p1), Length(x, x1, s), s, out);
  }
  const f32 norm = s.numerator / length;
  for (f32& v : out) v = v * norm;
  return out;
}

void AddScaled(Sample& out, const Sample& row, f32 weight) {
  for (u32 k = 0; k < 4; ++k) out[k] = out[k] + row[k] * weight;
}

Sample BoxSample(const Env& g, const Image& image, s32 x0, s32 x1, s32 y0, s32 y1,
                 const Scales& s) {
  const f32 height = Length(y0, y1, s);
  const s32 q0 = y0 >> 16, q1 = y1 >> 16;
  Sample out{};
  if (q0 == q1) {
    AddScaled(out, RowSpan(g, x0, x1, y0, image, s), height);
  } else {
    // The same split as in RowSpan, turned vertical: part of the top row, whole rows, then part of
    // the bottom row.
    s32 y = ToFixed(static_cast<f32>(q0 + 1) * s.float_to_fixed);
    AddScaled(out, RowSpan(g, x0, x1, y0, image, s), Length(y0, y, s));
    for (; (y >> 16) != q1; y += 0x10000) {
      const Sample row = RowSpan(g, x0, x1, y, image, s);
      for (u32 k = 0; k < 4; ++k) out[k] = out[k] + row[k];
    }
    AddScaled(out, RowSpan(g, x0, x1, y, image, s), Length(y, y1, s));
  }
  const f32 norm = s.numerator / height;
  for (f32& v : out) v = v * norm;
  return out;
}

void StoreSample(Env& g, u32 out, const Sample& sample) {
  for (u32 k = 0; k < 4; ++k) g.Store<f32>(out + 4 * k, sample[k]);
}

// Function words of the image module, called at their table entries.

// A new 32-bit image with pixels, or 0 with nothing left made.
u32 CreateWithPixels(Env& g, s32 width, s32 height) {
  const u32 image = g.Call(sym::game::ImageCreate, width, height, s32{32});
  if (image == 0) return 0;
  if (g.Call(sym::game::ImageAllocatePixels, image) == 0) {
    g.Call(sym::game::ImageDestroy, image);
    return 0;
  }
  return image;
}

}  // namespace

void ImageRowSpan(Env& g, s32 y, Guest<Image> image, u32 out, s32 x0, s32 x1) {
  StoreSample(g, out, RowSpan(g, x0, x1, y, g[image], LoadScales(g)));
}

void ImageBoxSample(Env& g, u32 out, Guest<Image> image, s32 x0, s32 x1, s32 y0, s32 y1) {
  StoreSample(g, out, BoxSample(g, g[image], x0, x1, y0, y1, LoadScales(g)));
}

u32 ImageResampleInto(Env& g, Guest<Image> destination, Guest<Image> source) {
  const Image d = g[destination], r = g[source];
  const Scales s = LoadScales(g);
  // Truncation keeps the footprints inside the source: 8 pixels to 3 gives 174762, and three steps
  // reach 524286, just under 8 * 65536 = 524288.
  const s32 step_x =
      ToFixed(static_cast<f32>(r.width()) / static_cast<f32>(d.width()) * s.float_to_fixed);
  const s32 step_y =
      ToFixed(static_cast<f32>(r.height()) / static_cast<f32>(d.height()) * s.float_to_fixed);
  d.flags() = d.flags() | (r.flags() & 2);
  const u32 pixels = d.pixels();
  const s32 stride = d.stride(), width = d.width(), height = d.height();
  s32 y0 = 0;
  for (s32 j = 0; j < height; ++j, y0 += step_y) {
    const u32 row = pixels + static_cast<u32>(j * stride);
    s32 x0 = 0;
    for (s32 i = 0; i < width; ++i, x0 += step_x) {
      // The end is one unit short so that it stays in the footprint's last pixel. Going from 8 to
      // 4, the last span is 0x60000 to 0x7FFFF and ends in pixel 7; without the - 1 it would read
      // pixel 8, past the row.
      const Sample sample = BoxSample(g, r, x0, x0 + step_x - 1, y0, y0 + step_y - 1, s);
      for (u32 k = 0; k < 4; ++k) {
        const f32 value = sample[k] * s.out_scale + s.out_bias;
        g.Store<u8>(row + 4 * static_cast<u32>(i) + k, static_cast<u8>(Truncate(value)));
      }
    }
  }
  return 1;
}

u32 ImageResample(Env& g, Guest<Image> source, s32 width, s32 height) {
  const u32 destination = CreateWithPixels(g, width, height);
  if (destination == 0) return 0;
  const Image r = g[source];
  if (r.depth() == 32) {
    ImageResampleInto(g, {destination}, source);
    return destination;
  }
  // The copy has the source's size and exists only for this call. If it cannot be made, the
  // finished destination is released, so the caller gets 0 and owns nothing.
  const u32 copy = CreateWithPixels(g, r.width(), r.height());
  if (copy == 0) {
    g.Call(sym::game::ImageFreePixels, destination);
    g.Call(sym::game::ImageDestroy, destination);
    return 0;
  }
  g.Call(sym::game::ImageCopy, copy, source.address);
  ImageResampleInto(g, {destination}, {copy});
  g.Call(sym::game::ImageFreePixels, copy);
  g.Call(sym::game::ImageDestroy, copy);
  return destination;
}

namespace {

// The registers are matched to the leading parameters in order: y, image and out for ImageRowSpan.
// Reordering those parameters would break guest callers.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ImageResample),
    QV_SYMBOL_ROW(Cdecl, game::ImageResampleInto),
    QV_SYMBOL_ROW(Regcall, game::ImageBoxSample, "eax"),
    QV_SYMBOL_ROW(Regcall, game::ImageRowSpan, "eax ecx edx"),
};

}  // namespace
}  // namespace qv::game
