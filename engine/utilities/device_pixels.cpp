/*
 * Converts between four-byte engine colours and device pixel values, one packing and one unpacking
 * routine per format. Two entry points convert a single colour by switching on the format word,
 * and two selectors return a routine's guest address so that per-pixel loops look the format up
 * once. Packing reads the colour into 32-bit channels before shifting; unpacking passes loosely
 * masked values to one writer that truncates them. An unsupported format raises an error and gives
 * 0 from all four switches, with nothing written.
 */
#include "engine/utilities/device_pixels.h"

#include "engine/core/errors.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// Channels are widened to 32 bits unsigned so that moving alpha up by 24 cannot overflow a signed
// int.
struct Colour {
  u32 r, g, b, a;
};

Colour Read(Env& g, Guest<Rgba> colour) {
  const Rgba c = g[colour];
  return {c.red(), c.green(), c.blue(), c.alpha()};
}

// Each channel is cut to its low byte here, and the unpackers rely on it: for the 565 value
// 0x8225, blue arrives as 0x41128 and is stored as 0x28.
void Write(Env& g, Guest<Rgba> out, u32 r, u32 gr, u32 b, u32 a) {
  const Rgba c = g[out];
  c.red() = static_cast<u8>(r);
  c.green() = static_cast<u8>(gr);
  c.blue() = static_cast<u8>(b);
  c.alpha() = static_cast<u8>(a);
}

// The weights add up to 100, so white gives 25500 / 100 = 255 and the result fits a byte. The
// division truncates, and grey levels come back unchanged.
u32 Luminance(const Colour& c) {
  return (11 * c.b + 30 * c.r + 59 * c.g) / 100;
}

// Alpha is a separate argument so that a format without it can force 0xFF. The fields do not
// overlap because Read yields channels of at most 255.
u32 Argb(const Colour& c, u32 alpha) {
  return alpha << 24 | c.r << 16 | c.g << 8 | c.b;
}

// The 0 serves as FALSE for the conversions and as a null address for the selectors.
u32 Refuse(Env& g) {
  RaiseError(g, kBaseModule, kErrorUnsupportedFormat);
  return 0;
}

}  // namespace

u32 PackPixel1555(Env& g, Guest<Rgba> colour) {
  const Colour c = Read(g, colour);
  // Alpha survives as one bit, set from 128 upwards, and 0x80 << 8 puts it at bit 15. The colour
  // 0x91, 0xA2, 0xB3, 0xC4 packs to 0xCA96.
  return (c.a & 0x80) << 8 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
}

u32 PackPixel565(Env& g, Guest<Rgba> colour) {
  const Colour c = Read(g, colour);
  // Green keeps six bits and so drops two, where red and blue drop three.
  return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
}

u32 PackPixel4444(Env& g, Guest<Rgba> colour) {
  const Colour c = Read(g, colour);
  return (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4;
}

u32 PackPixelLuminance(Env& g, Guest<Rgba> colour) {
  return Luminance(Read(g, colour));
}

u32 PackPixel8888(Env& g, Guest<Rgba> colour) {
  const Colour c = Read(g, colour);
  return Argb(c, c.a);
}

u32 PackPixel888(Env& g, Guest<Rgba> colour) {
  return Argb(Read(g, colour), 0xFF);
}

u32 PackPixel555(Env& g, Guest<Rgba> colour) {
  const Colour c = Read(g, colour);
  return (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
}

void UnpackPixel1555(Env& g, Guest<Rgba> out, u32 v) {
  // The shifts bring each five-bit field to the top of a byte and the masks clear its neighbours.
  // 0xCA96 becomes 0x90, 0xA0, 0xB0 with alpha 0xFF; bits lost in packing stay 0.
  Write(g, out, (v >> 7) & 0xF8, (v >> 2) & 0xF8, v << 3, (v & 0x8000) != 0 ? 0xFF : 0);
}

void UnpackPixel565(Env& g, Guest<Rgba> out, u32 v) {
  Write(g, out, (v >> 8) & 0xF8, (v >> 3) & 0xFC, v << 3, 0xFF);
}

void UnpackPixel4444(Env& g, Guest<Rgba> out, u32 v) {
  // Each nibble lands in the high half of its byte: 0xC9AB gives 0x90, 0xA0, 0xB0 and alpha 0xC0,
  // so full intensity reads back as 0xF0.
  Write(g, out, (v >> 4) & 0xF0, v & 0xF0, v << 4, (v >> 8) & 0xF0);
}

void UnpackPixelLuminance(Env& g, Guest<Rgba> out, u32 v) {
  Write(g, out, v, v, v, 0xFF);
}

void UnpackPixel8888(Env& g, Guest<Rgba> out, u32 v) {
  Write(g, out, v >> 16, v >> 8, v, v >> 24);
}

void UnpackPixel888(Env& g, Guest<Rgba> out, u32 v) {
  Write(g, out, v >> 16, v >> 8, v, 0xFF);
}

void UnpackPixel555(Env& g, Guest<Rgba> out, u32 v) {
  Write(g, out, (v >> 7) & 0xF8, (v >> 2) & 0xF8, v << 3, 0xFF);
}

u32 DevicePixelFromRgba(Env& g, u32 out, Guest<Rgba> colour, u32 format) {
  u32 value = 0;
  // The mask drops palette and mip-map bits, so words such as 0x2500 and 0x0500 take the same
  // case.
  switch (format & kPixelFormatBits) {
    case kPixelDefault:
      // The call recurses once at most, since kPixel8888 has a case of its own.
      return DevicePixelFromRgba(g, out, colour, kPixel8888);
    case kPixel1555:
      value = PackPixel1555(g, colour);
      break;
    case kPixel565:
      value = PackPixel565(g, colour);
      break;
    case kPixel4444:
      value = PackPixel4444(g, colour);
      break;
    case kPixelLuminance:
      value = Luminance(Read(g, colour));
      break;
    case kPixel8888: {
      const Colour c = Read(g, colour);
      value = Argb(c, c.a);
      break;
    }
    case kPixel888:
      value = Argb(Read(g, colour), 0xFF);
      break;
    case kPixel555:
      value = PackPixel555(g, colour);
      break;
    default:
      return Refuse(g);
  }
  // Four bytes are stored whatever the format, with the upper bits 0 for narrower pixels, so out
  // needs room for a full word.
  g.Store<u32>(out, value);
  return 1;
}

u32 DeviceRgbaFromPixel(Env& g, Guest<Rgba> out, u32 pixel, u32 format) {
  switch (format & kPixelFormatBits) {
    case kPixelDefault:
      return DeviceRgbaFromPixel(g, out, pixel, kPixel8888);
    case kPixel1555:
      // A whole word is loaded for 16-bit formats too; the masks and the byte casts discard its
      // upper half.
      UnpackPixel1555(g, out, g.Load<u32>(pixel));
      break;
    case kPixel565:
      UnpackPixel565(g, out, g.Load<u32>(pixel));
      break;
    case kPixel4444:
      UnpackPixel4444(g, out, g.Load<u32>(pixel));
      break;
    case kPixelLuminance:
      // Loads one byte, the width of a luminance pixel.
      UnpackPixelLuminance(g, out, g.Load<u8>(pixel));
      break;
    case kPixel8888:
      UnpackPixel8888(g, out, g.Load<u32>(pixel));
      break;
    case kPixel888:
      UnpackPixel888(g, out, g.Load<u32>(pixel));
      break;
    case kPixel555:
      UnpackPixel555(g, out, g.Load<u32>(pixel));
      break;
    default:
      return Refuse(g);
  }
  return 1;
}

// kPixelDefault has no case here, unlike in the single-colour conversions, so a format word of 0
// is refused and the caller must settle the format first.
u32 PixelPackerForFormat(Env& g, u32 format) {
  switch (format & kPixelFormatBits) {
    case kPixel1555:
      return sym::game::PackPixel1555.address;
    case kPixel565:
      return sym::game::PackPixel565.address;
    case kPixel4444:
      return sym::game::PackPixel4444.address;
    case kPixelLuminance:
      return sym::game::PackPixelLuminance.address;
    case kPixel8888:
      return sym::game::PackPixel8888.address;
    case kPixel888:
      return sym::game::PackPixel888.address;
    case kPixel555:
      return sym::game::PackPixel555.address;
    default:
      return Refuse(g);
  }
}

u32 PixelUnpackerForFormat(Env& g, u32 format) {
  switch (format & kPixelFormatBits) {
    case kPixel1555:
      return sym::game::UnpackPixel1555.address;
    case kPixel565:
      return sym::game::UnpackPixel565.address;
    case kPixel4444:
      return sym::game::UnpackPixel4444.address;
    case kPixelLuminance:
      return sym::game::UnpackPixelLuminance.address;
    case kPixel8888:
    // Shares the 8888 routine, which splits the word into its four bytes; the packer selector does
    // not accept this format.
    case kPixelDepth32:
      return sym::game::UnpackPixel8888.address;
    case kPixel888:
      return sym::game::UnpackPixel888.address;
    case kPixel555:
      return sym::game::UnpackPixel555.address;
    default:
      return Refuse(g);
  }
}

namespace {

// The pack and unpack routines need rows of their own because the selectors hand out their symbol
// addresses for calls through the dispatcher. The two selectors take the format word in eax, hence
// their different calling convention.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DevicePixelFromRgba),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRgbaFromPixel),
    QV_SYMBOL_ROW(Cdecl, game::PackPixel1555),
    QV_SYMBOL_ROW(Cdecl, game::PackPixel565),
    QV_SYMBOL_ROW(Cdecl, game::PackPixel4444),
    QV_SYMBOL_ROW(Cdecl, game::PackPixelLuminance),
    QV_SYMBOL_ROW(Cdecl, game::PackPixel8888),
    QV_SYMBOL_ROW(Cdecl, game::PackPixel888),
    QV_SYMBOL_ROW(Cdecl, game::PackPixel555),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixel1555),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixel565),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixel4444),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixelLuminance),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixel8888),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixel888),
    QV_SYMBOL_ROW(Cdecl, game::UnpackPixel555),
    QV_SYMBOL_ROW(Regcall, game::PixelPackerForFormat, "eax"),
    QV_SYMBOL_ROW(Regcall, game::PixelUnpackerForFormat, "eax"),
};

}  // namespace
}  // namespace qv::game
