/*
 * Loads a texture from a DDS file, looked up by name along the image search path.
 * TextureReadDdsFile builds the candidate file names and TextureReadDds turns one file into a
 * texture: it checks the header, makes a raster, fills its levels and wraps it. Compressed files
 * also need a device texture before their levels can be sized and locked. DXT1 data is then
 * scanned for transparent texels, because its header does not tell whether there are any. A
 * failure on the way gives back what was made so far and returns 0.
 */
#include "engine/pictures/dds_files.h"

#include <algorithm>
#include <bit>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/pictures/image_files.h"
#include "engine/pictures/texture_images.h"
#include "engine/pictures/textures.h"
#include "engine/transforms/frames.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kDdsMagic = 0x20534444;  // "DDS "
constexpr u32 kDdsHeaderSize = 124;
constexpr u32 kDdsNeededFlags = 0x1 | 0x2 | 0x4 | 0x1000;
constexpr u32 kDdsMipCountFlag = 0x20000;
constexpr u32 kPixelsRgbAlpha = 0x41;
constexpr u32 kPixelsRgb = 0x40;
constexpr u32 kPixelsFourCc = 0x4;
constexpr u32 kLockWrite = 1;
constexpr u32 kLockRead = 2;

// The magic and the header as they lie in the file.
struct DdsHead : GuestRecord<4 + kDdsHeaderSize> {
  auto magic() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4 + 4>(); }
  auto height() const { return Field<u32, 4 + 8>(); }
  auto width() const { return Field<u32, 4 + 12>(); }
  auto mip_count() const { return Field<u32, 4 + 24>(); }
  auto pixel_flags() const { return Field<u32, 4 + 76>(); }
  auto four_cc() const { return Field<u32, 4 + 80>(); }
  auto red_mask() const { return Field<u32, 4 + 88>(); }
};

// The first letter goes into the lowest byte, as in a word read from the file: "DXT1" becomes
// 0x31545844.
constexpr u32 FourCc(const char (&text)[5]) {
  return static_cast<u32>(static_cast<u8>(text[0])) |
         static_cast<u32>(static_cast<u8>(text[1])) << 8 |
         static_cast<u32>(static_cast<u8>(text[2])) << 16 |
         static_cast<u32>(static_cast<u8>(text[3])) << 24;
}

// The uncompressed raster format code of the pixel format.
u32 FormatCode(u32 pixel_flags, u32 red_mask) {
  if (pixel_flags == kPixelsRgbAlpha) {
    if (red_mask == 0x7C00) return 1;
    if (red_mask == 0xF000) return 3;
    if (red_mask == 0xFF0000) return 5;
  } else if (red_mask == 0xF800) {
    return 2;
  } else if (red_mask == 0xFF0000) {
    return 6;
  }
  return 0;
}

// The device format byte of a FourCC, or 0 when it names none.
u8 DeviceFormat(u32 four_cc) {
  if (four_cc == FourCc("DXT1") || four_cc == kDeviceFormatDxt1) return kDeviceFormatDxt1;
  if (four_cc == FourCc("DXT2") || four_cc == FourCc("DXT3") || four_cc == kDeviceFormatDxt3) {
    return kDeviceFormatDxt3;
  }
  if (four_cc == FourCc("DXT4") || four_cc == FourCc("DXT5") || four_cc == kDeviceFormatDxt5) {
    return kDeviceFormatDxt5;
  }
  return 0;
}

// floor(log2(v)), -1 for 0.
s32 FloorLog2(u32 v) {
  return static_cast<s32>(std::bit_width(v)) - 1;
}

// Each file pixel's three bytes become bytes 0-2 of a four-byte pixel, from the last pixel
// to the first so that none is overwritten before it moved.
void ExpandPixels(Env& g, u32 pixels, u32 count) {
  for (u32 k = count; k > 0; --k) {
    const u32 from = pixels + 3 * (k - 1), to = pixels + 4 * (k - 1);
    // All three bytes are loaded before the first store because the two places can overlap: pixel
    // 1 moves from bytes 3-5 to bytes 4-6. Byte 3 of each widened pixel is not written.
    const u8 b0 = g.Load<u8>(from), b1 = g.Load<u8>(from + 1), b2 = g.Load<u8>(from + 2);
    g.Store<u8>(to, b0);
    g.Store<u8>(to + 1, b1);
    g.Store<u8>(to + 2, b2);
  }
}

u32 Length(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text);
}

// The file name from the parts, or false when it and the terminator do not fit the buffer.
bool BuildCandidate(Env& g, u32 buffer, u32 folder, u32 folder_length, u32 name) {
  const u32 suffix = kDdsSuffixText;
  // Added up in 64 bits so that long lengths cannot wrap round to a small sum; the 1 is for the
  // terminator.
  if (u64{folder_length} + Length(g, name) + Length(g, suffix) + 1 > kTextureNameBufferSize) {
    return false;
  }
  if (folder_length != 0) CopyGuest(g, buffer, folder, folder_length);
  // Ends the string after the folder, or makes it empty without one, so that the appends start at
  // the right place.
  g.Store<u8>(buffer + folder_length, 0);
  g.Call(EngineStrings(g).append(), buffer, name);
  g.Call(EngineStrings(g).append(), buffer, suffix);
  return true;
}

// Reads the levels into the locked raster levels; false at the first that cannot be locked
// or read whole (the raster is then still to be destroyed).
bool ReadLevels(Env& g, Guest<Stream> stream, Guest<Raster> raster, u32 levels, u32 code) {
  for (u32 i = 0; i < levels; ++i) {
    u32 bytes = RasterLevelBytes(g, raster, i);
    const u32 pixels = RasterLock(g, raster, i, kLockWrite);
    if (pixels == 0) return false;
    // Format 6 has three bytes per pixel in the file but four in the raster. A 4 by 4 level of 64
    // bytes reads 48, which ExpandPixels then spreads out as 16 pixels in the same memory.
    if (code == 6) bytes = bytes * 3 / 4;
    if (StreamRead(g, stream, pixels, bytes) < bytes) {
      RasterUnlock(g, raster);
      return false;
    }
    if (code == 6) ExpandPixels(g, pixels, bytes / 3);
    RasterUnlock(g, raster);
  }
  return true;
}

}  // namespace

// The device data sits inside the raster at an offset that is itself read from memory, so it is
// looked up on each call.
RasterDeviceExt DeviceDataOf(const Env& g, Guest<Raster> raster) {
  return g[Guest<RasterDeviceExt>{raster.address + g.Load<u32>(kRasterDeviceExtOffset)}];
}

// Bytes of one level, each side halved per level but never below 1. For DXT1, level 3 of a 64 by
// 16 raster is 8 by 2, which makes 2 blocks across and 1 down, 16 bytes. Uncompressed sizes follow
// from the depth.
u32 RasterLevelBytes(Env& g, Guest<Raster> raster, u32 level) {
  const Raster r = g[raster];
  const u32 shift = level & 31;
  const s32 w = std::max(s32{r.width()} >> shift, 1);
  const s32 h = std::max(s32{r.height()} >> shift, 1);
  const u8 code = DeviceDataOf(g, raster).texture_format();
  if (code != 0) {
    const u32 across = w <= 3 ? 1 : static_cast<u32>(w) / 4;
    const u32 down = h < 4 ? 1 : static_cast<u32>(h) / 4;
    return across * down * (code == kDeviceFormatDxt1 ? 8u : 16u);
  }
  return static_cast<u32>(w) * static_cast<u32>(h) * (static_cast<u32>(s32{r.depth()}) / 8);
}

// Tries the folders of the search path in order and returns the first texture that loads. An
// absolute name, or a missing or empty path, leads to a single try with the name as given.
u32 TextureReadDdsFile(Env& g, u32 name) {
  StackLocal buffer(g, kTextureNameBufferSize);
  const StringFunctions strings = EngineStrings(g);
  const u32 path = ImageGetSearchPath(g);
  u32 texture = 0;
  if (PathIsAbsolute(g, name) != 0 || path == 0 || g.Load<u8>(path) == 0) {
    const u32 backslash = g.Call(strings.find_last(), name, u32{'\\'});
    // Only the part behind the last backslash becomes the texture's name; the file is still opened
    // by the full one.
    const u32 base = backslash != 0 ? backslash + 1 : name;
    if (BuildCandidate(g, buffer.Address(), 0, 0, name)) {
      texture = TextureReadDds(g, buffer.Address(), base);
    }
    buffer.Release();
    return texture;
  }
  for (u32 folder = path;;) {
    const u32 separator = g.Call(strings.find_first(), folder, u32{';'});
    const u32 folder_length = separator != 0 ? separator - folder : Length(g, folder);
    // A candidate that does not fit the buffer is skipped.
    if (BuildCandidate(g, buffer.Address(), folder, folder_length, name)) {
      texture = TextureReadDds(g, buffer.Address(), name);
      if (texture != 0) break;
    }
    // Ends after the last folder, also when the path closes with a semicolon. An empty entry in
    // the middle is still tried, as the bare name.
    if (separator == 0 || g.Load<u8>(separator + 1) == 0) break;
    folder = separator + 1;
  }
  buffer.Release();
  return texture;
}

u32 TextureReadDds(Env& g, u32 path, u32 name) {
  const Guest<Stream> stream = StreamOpen(g, kStreamFileName, kStreamRead, path);
  if (!stream) return 0;
  StackLocal local(g, DdsHead::kSize);
  const DdsHead head = g[Guest<DdsHead>{local.Address()}];
  // The single way out for failures while the stream is open. It takes the raster, or 0 when there
  // is none yet, and must not be used once the stream is closed below.
  auto refuse = [&](u32 raster) {
    if (raster != 0) RasterDestroy(g, {raster});
    StreamClose(g, stream, {});
    local.Release();
    return 0u;
  };
  // The magic is read on its own, so a file of another kind is refused after four bytes.
  if (StreamRead(g, stream, head.Address(), 4) < 4 || head.magic() != kDdsMagic) return refuse(0);
  if (StreamRead(g, stream, head.Address() + 4, kDdsHeaderSize) < kDdsHeaderSize) return refuse(0);
  const u32 flags = head.flags(), pixel_flags = head.pixel_flags();
  if ((flags & kDdsNeededFlags) == 0) return refuse(0);
  // Compared for equality, so a file with further pixel flags set is refused as well.
  if (pixel_flags != kPixelsRgbAlpha && pixel_flags != kPixelsRgb && pixel_flags != kPixelsFourCc) {
    return refuse(0);
  }
  const bool counted = (flags & kDdsMipCountFlag) != 0;
  const u32 levels = counted ? u32{head.mip_count()} : 1;
  const u32 mip_bit = counted ? 0x8000 : 0;
  const u32 width = head.width(), height = head.height();
  // A count above the levels a raster of this size has would lock levels the device never
  // made, sized with shifts of 32 and more.
  if (static_cast<s64>(levels) > 1 + static_cast<s64>(FloorLog2(std::max(width, height)))) {
    return refuse(0);
  }
  const bool compressed = pixel_flags == kPixelsFourCc;
  const u32 code = compressed ? 0 : FormatCode(pixel_flags, head.red_mask());
  const u32 raster = RasterCreate(g, static_cast<s32>(width), static_cast<s32>(height), 0,
                                  compressed ? (mip_bit | 0x84) : (code << 8 | mip_bit | 4));
  if (raster == 0) return refuse(0);
  const Raster r = g[Guest<Raster>{raster}];
  const RasterDeviceExt device = DeviceDataOf(g, {raster});
  if (compressed) {
    const u8 format = DeviceFormat(head.four_cc());
    // An unknown FourCC leaves the format that the raster already has.
    if (format != 0) device.texture_format() = format;
    if (g.Call(sym::game::RasterCreateTexture, raster, u32{device.texture_format()}, levels) == 0) {
      return refuse(raster);
    }
    r.private_flags() &= static_cast<u8>(~kRasterMayBeWindow);
  }
  if (!ReadLevels(g, stream, {raster}, levels, code)) return refuse(raster);
  // From here on neither the stream nor head may be used, since head is a view on the released
  // local; what is still needed was copied out before.
  StreamClose(g, stream, {});
  local.Release();
  if (compressed) {
    if (device.texture_format() == kDeviceFormatDxt1) {
      const u32 alpha = RasterDxt1HasTransparency(g, {raster});
      device.has_alpha() = static_cast<u8>(alpha);
      // Without transparent texels the format moves to its counterpart without alpha, by the codes
      // of FormatCode: 1 and 3 become 2, and 5 becomes 6. The upper four bits stay, so 0x85 turns
      // into 0x86.
      if (alpha == 0) {
        const u8 format = r.format(), low = format & 0x0F;
        const u8 opaque = low == 1 || low == 3 ? 2 : low == 5 ? 6 : low;
        r.format() = static_cast<u8>((format & 0xF0) | opaque);
      }
    } else {
      device.has_alpha() = 1;
    }
  }
  const u32 texture = TextureCreate(g, {raster});
  // No texture has taken the raster over, so it is destroyed here; refuse would close the stream a
  // second time.
  if (texture == 0) {
    RasterDestroy(g, {raster});
    return 0;
  }
  TextureSetName(g, {texture}, name);
  return texture;
}

// Returns 1 at the first transparent texel in any level. A level that cannot be locked is passed
// over and counts as having none.
u32 RasterDxt1HasTransparency(Env& g, Guest<Raster> raster) {
  const Raster r = g[raster];
  const s32 levels = RasterMipLevelCount(g, raster);
  for (s32 i = 0; i < levels; ++i) {
    const u32 blocks = RasterLock(g, raster, static_cast<u32>(i), kLockRead);
    if (blocks == 0) continue;
    const s32 w = r.width(), h = r.height();
    const u32 across = w >= 4 ? static_cast<u32>(w) / 4 : 1;
    const u32 down = h >= 4 ? static_cast<u32>(h) / 4 : 1;
    // A level narrower or lower than 4 still fills a whole block, and the texels outside the
    // picture must not count. At 2 by 1, just the first two texels of the top row are tested.
    const s32 columns = w >= 4 ? 4 : w, rows = h >= 4 ? 4 : h;
    const bool whole = columns == 4 && rows == 4;
    for (u32 b = 0; b < across * down; ++b) {
      const u32 block = blocks + 8 * b;
      // In DXT1 a first colour above the second selects four opaque colours. Otherwise index 3
      // means transparent, so only those blocks are searched.
      if (g.Load<u16>(block) > g.Load<u16>(block + 2)) continue;
      const u32 found =
          whole ? Dxt1BlockHasIndex3(g, block) : Dxt1BlockRegionHasIndex3(g, block, rows, columns);
      if (found != 0) {
        RasterUnlock(g, raster);
        return 1;
      }
    }
    RasterUnlock(g, raster);
  }
  return 0;
}

// The indices follow the two 16-bit colours, one byte per row and two bits per texel, with the
// leftmost texel lowest. A row byte of 0x30 has index 3 at x = 2, found with 4 columns but not
// with 2.
u32 Dxt1BlockRegionHasIndex3(Env& g, u32 block, s32 rows, s32 columns) {
  for (s32 y = 0; y < rows && y < 4; ++y) {
    const u8 row = g.Load<u8>(block + 4 + static_cast<u32>(y));
    for (s32 x = 0; x < columns && x < 4; ++x) {
      if (((row >> (2 * x)) & 3) == 3) return 1;
    }
  }
  return 0;
}

u32 Dxt1BlockHasIndex3(Env& g, u32 block) {
  return Dxt1BlockRegionHasIndex3(g, block, 4, 4);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RasterLevelBytes),
    QV_SYMBOL_ROW(Cdecl, game::TextureReadDdsFile),
    QV_SYMBOL_ROW(Regcall, game::TextureReadDds, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::RasterDxt1HasTransparency),
    QV_SYMBOL_ROW(Cdecl, game::Dxt1BlockRegionHasIndex3),
    QV_SYMBOL_ROW(Regcall, game::Dxt1BlockHasIndex3, "edi"),
};

}  // namespace
}  // namespace qv::game
