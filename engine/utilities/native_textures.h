#pragma once
// Textures in the device's own form (standard functions 25, 26 and 27): one type-1 chunk
// holding the texture record (platform 5, sampling word, names), the raster record, the
// device palette and every mip level's bytes as the device holds them.

#include "engine/core/streams.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kNativeTextureChunk = 1;
constexpr u32 kNativePlatform = 5;

struct NativeTextureRecord : GuestRecord<72> {
  auto platform() const { return Field<u32, 0x00>(); }
  auto sampling() const { return Field<u32, 0x04>(); }
  u32 name() const { return Address() + 0x08; }
  u32 mask_name() const { return Address() + 0x28; }
};

struct NativeRasterRecord : GuestRecord<16> {
  auto format() const { return Field<u32, 0x00>(); }
  auto has_alpha() const { return Field<u32, 0x04>(); }
  auto width() const { return Field<u16, 0x08>(); }
  auto height() const { return Field<u16, 0x0A>(); }
  auto depth() const { return Field<u8, 0x0C>(); }
  auto level_count() const { return Field<u8, 0x0D>(); }
  auto type() const { return Field<u8, 0x0E>(); }
  auto texture_format() const { return Field<u8, 0x0F>(); }
};

// Body sizes before the levels: without a palette, with a 4-bit and with an 8-bit one;
// and of a texture without a raster.
constexpr u32 kNativeSizePlain = 100;
constexpr u32 kNativeSize4BitPalette = 228;
constexpr u32 kNativeSize8BitPalette = 1124;
constexpr u32 kNativeSizeNoRaster = 84;
constexpr u32 kNativePalette4Bit = 128;
constexpr u32 kNativePalette8Bit = 1024;
// Levels are written in pieces of this size.
constexpr u32 kNativeWritePiece = 1024;

// (size out, texture, not used): the body's size with its chunk header; TRUE.
u32 DeviceNativeTextureSize(Env& g, u32 size_out, u32 texture, u32 unused);
// (stream, texture, not used): TRUE, or FALSE when a write fails or there is no raster.
u32 DeviceNativeTextureWrite(Env& g, Guest<Stream> stream, u32 texture, u32 unused);
// (stream, texture out, chunk size not used): TRUE with a new texture, or FALSE.
u32 DeviceNativeTextureRead(Env& g, Guest<Stream> stream, u32 texture_out, u32 unused);

}  // namespace qv::game
