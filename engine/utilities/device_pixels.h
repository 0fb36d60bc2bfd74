#pragma once
// The device's pixel formats: which pixel value stands for an engine colour and which
// colour a pixel value stands for (device standard functions 2 and 3), the packing and
// unpacking routine of every format, and the selectors that hand one of them to the
// per-pixel conversions between images and rasters.

#include "runtime/guest.h"

namespace qv::game {

// An engine colour: four bytes red, green, blue, alpha.
struct Rgba : GuestRecord<4> {
  auto red() const { return Field<u8, 0>(); }
  auto green() const { return Field<u8, 1>(); }
  auto blue() const { return Field<u8, 2>(); }
  auto alpha() const { return Field<u8, 3>(); }
};

// The pixel-format bits of a raster format word (the format byte shifted left by 8).
constexpr u32 kPixelFormatBits = 0xF00;
enum PixelFormatCode : u32 {
  kPixelDefault = 0x000,
  kPixel1555 = 0x100,
  kPixel565 = 0x200,
  kPixel4444 = 0x300,
  kPixelLuminance = 0x400,
  kPixel8888 = 0x500,
  kPixel888 = 0x600,
  kPixelDepth32 = 0x900,
  kPixel555 = 0xA00,
};
constexpr u32 kErrorUnsupportedFormat = 0x8000000D;

// Standard functions 2 and 3: (out, in-out, format word) -> TRUE, or FALSE after
// {1, 0x8000000D} with nothing written.
u32 DevicePixelFromRgba(Env& g, u32 out, Guest<Rgba> colour, u32 format);
u32 DeviceRgbaFromPixel(Env& g, Guest<Rgba> out, u32 pixel, u32 format);

// Packing routines: the value of the colour at the address.
u32 PackPixel1555(Env& g, Guest<Rgba> colour);
u32 PackPixel565(Env& g, Guest<Rgba> colour);
u32 PackPixel4444(Env& g, Guest<Rgba> colour);
u32 PackPixelLuminance(Env& g, Guest<Rgba> colour);
u32 PackPixel8888(Env& g, Guest<Rgba> colour);
u32 PackPixel888(Env& g, Guest<Rgba> colour);
u32 PackPixel555(Env& g, Guest<Rgba> colour);
// Unpacking routines: the colour of the value into out. Widened channels keep their low
// bits 0.
void UnpackPixel1555(Env& g, Guest<Rgba> out, u32 value);
void UnpackPixel565(Env& g, Guest<Rgba> out, u32 value);
void UnpackPixel4444(Env& g, Guest<Rgba> out, u32 value);
void UnpackPixelLuminance(Env& g, Guest<Rgba> out, u32 value);
void UnpackPixel8888(Env& g, Guest<Rgba> out, u32 value);
void UnpackPixel888(Env& g, Guest<Rgba> out, u32 value);
void UnpackPixel555(Env& g, Guest<Rgba> out, u32 value);

// The format word in eax; the guest address of the routine for its pixel format, or NULL
// after {1, 0x8000000D}. Callers call the routine through the dispatcher.
u32 PixelPackerForFormat(Env& g, u32 format);
u32 PixelUnpackerForFormat(Env& g, u32 format);

using PixelPacker = GuestFn<u32(u32)>;          // (colour) -> value
using PixelUnpacker = GuestFn<void(u32, u32)>;  // (colour out, value)

}  // namespace qv::game
