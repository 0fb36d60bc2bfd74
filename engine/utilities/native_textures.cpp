/*
 * Sizes, writes and reads a texture in the device's own form as one chunk. The writer emits the
 * chunk header, the texture record, the raster record, an optional palette and then the levels,
 * and the reader takes them back in the same order. Both build their records in a scratch block of
 * guest memory, because the stream calls work on guest addresses. The size function must agree
 * byte for byte with what the writer emits, since the chunk header is written first and already
 * states the length. Until the reader has a texture, it destroys its raster on a failure.
 */
#include "engine/utilities/native_textures.h"

#include <algorithm>

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/pictures/raster.h"
#include "engine/utilities/device_images.h"
#include "engine/utilities/texture_records.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// (raster, device format code, mip levels) -> TRUE when the device texture was made.

constexpr u32 kHeaderSize = 12;
constexpr u32 kLockPaletteRead = 2;
constexpr u32 kLockPaletteWrite = 1;
constexpr u32 kLockLevelRead = 10;  // read, raw
constexpr u32 kLockLevelWrite = 9;  // write, raw
// Asks for a raster without pixels of its own; the device texture made afterwards supplies them.
// The reader clears the same bit from the raster once that texture exists.
constexpr u32 kCreateWithoutPixels = 0x80;
constexpr u8 kFormatRegenerateMips = 0x10;
constexpr u32 kSamplingBits = 0xFFFF;

// Scratch of the write and the read: the two records, then a word for a level's count
// and the found chunk's size and version.
constexpr u32 kTextureRecordAt = 0;
constexpr u32 kRasterRecordAt = NativeTextureRecord::kSize;
// The offsets come to 72 for the raster record, 88 for the count, 92 for the size and 96 for the
// version, 100 bytes in all. A record that grows moves everything behind it.
constexpr u32 kCountAt = kRasterRecordAt + NativeRasterRecord::kSize;
constexpr u32 kSizeAt = kCountAt + 4;
constexpr u32 kVersionAt = kSizeAt + 4;
constexpr u32 kScratchSize = kVersionAt + 4;

// The palette's bytes for a format byte, the 4-bit palette tested first.
u32 PaletteBytes(u32 format_byte) {
  if ((format_byte & kRasterFormat4BitPalette) != 0) return kNativePalette4Bit;
  if ((format_byte & kRasterFormat8BitPalette) != 0) return kNativePalette8Bit;
  return 0;
}

u32 LevelBytes(Env& g, u32 raster, u32 level) {
  return g.Call(sym::game::RasterLevelBytes, raster, level);
}

bool Write(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  return StreamWrite(g, stream, buffer, size).address != 0;
}

// The base sizes include the 12-byte chunk header: 12 + 72 + 16 = 100, plus 128 or 1024 for a
// palette. Each level adds its bytes and a 4-byte count, so a 4 x 4 raster of 8 bits with a 4-bit
// palette takes 228 + 4 + 16 = 248. Without a raster the answer is 84, although the writer refuses
// such a texture.
u32 NativeSize(Env& g, u32 texture) {
  const u32 raster = g[Guest<Texture>{texture}].raster();
  if (raster == 0) return kNativeSizeNoRaster;
  const u32 palette = PaletteBytes(g[Guest<Raster>{raster}].format());
  u32 size = palette == 0                    ? kNativeSizePlain
             : palette == kNativePalette4Bit ? kNativeSize4BitPalette
                                             : kNativeSize8BitPalette;
  for (s32 level = RasterMipLevelCount(g, Guest<Raster>{raster}) - 1; level >= 0; --level) {
    size += 4 + LevelBytes(g, raster, static_cast<u32>(level));
  }
  return size;
}

// One level's bytes under a raw read lock, in pieces; the lock is released on every path.
bool WriteLevel(Env& g, Guest<Stream> stream, Guest<Raster> raster, u32 level, u32 count_word) {
  const u32 bytes = LevelBytes(g, raster.address, level);
  // The count goes through guest memory because the stream writes from a guest address. It is sent
  // before the lock is taken, so a failure there has nothing to unlock.
  g.Store<u32>(count_word, bytes);
  if (!Write(g, stream, count_word, 4)) return false;
  const u32 pixels = RasterLock(g, raster, level, kLockLevelRead);
  if (pixels == 0) return false;
  bool written = true;
  // A level of 2500 bytes goes out as 1024, 1024 and 452. A failed piece ends the loop but still
  // reaches the unlock.
  for (u32 at = 0; at < bytes && written; at += kNativeWritePiece) {
    written = Write(g, stream, pixels + at, std::min(kNativeWritePiece, bytes - at));
  }
  RasterUnlock(g, raster);
  return written;
}

bool WriteBody(Env& g, Guest<Stream> stream, Guest<Texture> texture, u32 scratch) {
  const Texture t = g[texture];
  const Guest<Raster> raster{t.raster()};
  // Tested before the first write, so a texture without a raster leaves the stream untouched.
  if (!raster) return false;
  const Raster r = g[raster];
  const u32 size = NativeSize(g, texture.address);
  // The header states the length of what follows it, without its own 12 bytes: a total of 5488 is
  // stored as 5476.
  if (!StreamWriteChunkHeader(g, stream, kNativeTextureChunk, size - kHeaderSize, kEngineVersion,
                              kEngineBuild)) {
    return false;
  }
  const NativeTextureRecord record = g[Guest<NativeTextureRecord>{scratch + kTextureRecordAt}];
  const u32 sampling = t.modes();
  record.platform() = kNativePlatform;
  // The three parts together are the low 16 bits of the modes, so 0xABCD2306 is stored as 0x2306.
  record.sampling() = (sampling & 0xFF) | ((sampling >> 8) & 0xF) << 8 | (sampling & 0xF000);
  CopyGuest(g, record.name(), t.name(), kTextureNameSize);
  CopyGuest(g, record.mask_name(), t.mask_name(), kTextureNameSize);
  if (!Write(g, stream, record.Address(), NativeTextureRecord::kSize)) return false;

  const RasterDeviceExt ext = RasterDeviceExtOf(g, raster.address);
  const s32 levels = RasterMipLevelCount(g, raster);
  const NativeRasterRecord rr = g[Guest<NativeRasterRecord>{scratch + kRasterRecordAt}];
  // The format byte is stored in bits 8 to 15, where the raster creation flags hold it: 0xC5
  // becomes 0xC500. The reader can then pass the word on unshifted, and shifts it back only to
  // test for a palette.
  rr.format() = u32{r.format()} << 8;
  rr.has_alpha() = u32{ext.has_alpha()};
  rr.width() = static_cast<u16>(s32{r.width()});
  rr.height() = static_cast<u16>(s32{r.height()});
  rr.depth() = static_cast<u8>(s32{r.depth()});
  rr.level_count() = static_cast<u8>(levels);
  rr.type() = r.type();
  rr.texture_format() = ext.texture_format();
  if (!Write(g, stream, rr.Address(), NativeRasterRecord::kSize)) return false;

  if (const u32 bytes = PaletteBytes(r.format()); bytes != 0) {
    const u32 palette = RasterLockPalette(g, raster, kLockPaletteRead);
    if (palette == 0) return false;
    const bool written = Write(g, stream, palette, bytes);
    // Unlocked before the result is looked at, so a failed write does not leave the palette
    // locked.
    RasterUnlockPalette(g, raster);
    if (!written) return false;
  }
  for (s32 level = 0; level < levels; ++level) {
    if (!WriteLevel(g, stream, raster, static_cast<u32>(level), scratch + kCountAt)) return false;
  }
  return true;
}

// A stored count larger than the level would write past it: refused.
bool ReadLevel(Env& g, Guest<Stream> stream, Guest<Raster> raster, u32 level, u32 count_word) {
  const u32 pixels = RasterLock(g, raster, level, kLockLevelWrite);
  if (pixels == 0) return false;
  // A short count makes the rest of the condition short-circuit, so the word loaded below is then
  // not used. The limit is checked before the pixels are read, and every outcome after the lock
  // passes through the unlock.
  bool read = StreamRead(g, stream, count_word, 4) == 4;
  const u32 bytes = g.Load<u32>(count_word);
  read = read && bytes <= LevelBytes(g, raster.address, level) &&
         StreamRead(g, stream, pixels, bytes) == bytes;
  RasterUnlock(g, raster);
  return read;
}

bool ReadPixels(Env& g, Guest<Stream> stream, Guest<Raster> raster, u32 format_word, u32 levels,
                u32 count_word) {
  if (const u32 bytes = PaletteBytes(format_word >> 8); bytes != 0) {
    const u32 palette = RasterLockPalette(g, raster, kLockPaletteWrite);
    if (palette == 0) return false;
    const bool read = StreamRead(g, stream, palette, bytes) == bytes;
    RasterUnlockPalette(g, raster);
    if (!read) return false;
  }
  const Raster r = g[raster];
  // The bit is put back whether or not the levels could be read, and a raster without it gains
  // nothing: 0x15 becomes 0x05 and then 0x15 again, while 0x05 stays 0x05. The palette's early
  // returns come before the bit is cleared, so they have nothing to restore.
  const u8 regenerate = r.format() & kFormatRegenerateMips;
  r.format() &= static_cast<u8>(~kFormatRegenerateMips);
  bool read = true;
  for (u32 level = 0; level < levels && read; ++level) {
    read = ReadLevel(g, stream, raster, level, count_word);
  }
  r.format() |= regenerate;
  return read;
}

u32 ReadBody(Env& g, Guest<Stream> stream, u32 texture_out, u32 scratch) {
  if (StreamFindChunk(g, stream, kNativeTextureChunk, Out<u32>(g.mem, scratch + kSizeAt),
                      Out<u32>(g.mem, scratch + kVersionAt)) == 0) {
    return 0;
  }
  const u32 version = g.Load<u32>(scratch + kVersionAt);
  // Up to the creation of the raster a refusal owns nothing and can simply return.
  if (version < kOldestChunkVersion || version > kNewestChunkVersion) return 0;
  const NativeTextureRecord record = g[Guest<NativeTextureRecord>{scratch + kTextureRecordAt}];
  if (StreamRead(g, stream, record.Address(), NativeTextureRecord::kSize) !=
          NativeTextureRecord::kSize ||
      record.platform() != kNativePlatform) {
    return 0;
  }
  const NativeRasterRecord rr = g[Guest<NativeRasterRecord>{scratch + kRasterRecordAt}];
  if (StreamRead(g, stream, rr.Address(), NativeRasterRecord::kSize) != NativeRasterRecord::kSize) {
    return 0;
  }
  // Widened from 16 unsigned bits, so neither side can be negative in the level check. A 4 x 4
  // raster allows 1 + 2 = 3 levels.
  const s32 width = u16{rr.width()}, height = u16{rr.height()};
  const u32 levels = rr.level_count(), code = rr.texture_format(), format = rr.format();
  // A raster has no more levels than halvings of its larger side.
  if (static_cast<s32>(levels) > 1 + Log2Floor(static_cast<u32>(std::max(width, height)))) {
    return 0;
  }
  // Format, type and creation bit share one word: 0x8500, type 4 and a nonzero code give 0x8584.
  const u32 flags = format | rr.type() | (code != 0 ? kCreateWithoutPixels : 0);
  const Guest<Raster> raster{RasterCreate(g, width, height, u8{rr.depth()}, flags)};
  if (!raster) return 0;
  if (code != 0) {
    if (g.Call(sym::game::RasterCreateTexture, raster.address, code, levels) == 0) {
      RasterDestroy(g, raster);
      return 0;
    }
    // Cleared before the levels are locked for reading, now that the device texture exists.
    g[raster].private_flags() &= static_cast<u8>(~kCreateWithoutPixels);
  }
  const RasterDeviceExt ext = RasterDeviceExtOf(g, raster.address);
  ext.texture_format() = static_cast<u8>(code);
  ext.has_alpha() = static_cast<u8>(u32{rr.has_alpha()});
  if (!ReadPixels(g, stream, raster, format, levels, scratch + kCountAt)) {
    RasterDestroy(g, raster);
    return 0;
  }
  // The last step that can fail. Until it succeeds the raster belongs to this function; afterwards
  // it is reached through the texture.
  const Guest<Texture> texture{g.Call(sym::game::TextureCreate, raster.address)};
  if (!texture) {
    RasterDestroy(g, raster);
    return 0;
  }
  const Texture t = g[texture];
  // Only the low half is replaced; the upper 16 bits stay as the new texture had them.
  t.modes() = (t.modes() & ~kSamplingBits) | (record.sampling() & kSamplingBits);
  g.Call(sym::game::TextureSetName, texture.address, record.name());
  g.Call(sym::game::TextureSetMaskName, texture.address, record.mask_name());
  // Stored on success alone, so after a failure the caller's word keeps its old value.
  g.Store<u32>(texture_out, texture.address);
  return 1;
}

}  // namespace

u32 DeviceNativeTextureSize(Env& g, u32 size_out, u32 texture, u32 /*unused*/) {
  g.Store<u32>(size_out, NativeSize(g, texture));
  return 1;
}

u32 DeviceNativeTextureWrite(Env& g, Guest<Stream> stream, u32 texture, u32 /*unused*/) {
  StackLocal scratch(g, kScratchSize);
  // The body has many early returns, so the scratch is taken and released around it, in one place.
  const bool written = WriteBody(g, stream, Guest<Texture>{texture}, scratch.Address());
  scratch.Release();
  return written ? 1 : 0;
}

u32 DeviceNativeTextureRead(Env& g, Guest<Stream> stream, u32 texture_out, u32 /*unused*/) {
  StackLocal scratch(g, kScratchSize);
  const u32 read = ReadBody(g, stream, texture_out, scratch.Address());
  scratch.Release();
  return read;
}

namespace {

// Names the three functions that can be called from outside, with their calling convention. The
// helpers above stay private to this namespace.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceNativeTextureSize),
    QV_SYMBOL_ROW(Cdecl, game::DeviceNativeTextureWrite),
    QV_SYMBOL_ROW(Cdecl, game::DeviceNativeTextureRead),
};

}  // namespace
}  // namespace qv::game
