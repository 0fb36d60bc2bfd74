#pragma once
// The Direct3D device's raster functions: its data on every raster, the pixel format and
// depth a raster's type and creation flags resolve to, the raster's Direct3D texture,
// palette or surface, level locks that hand out a linear copy of swizzled textures, palette
// locks, mip-level counts and release. Entries 4, 5, 8, 12, 15, 16, 23, 24 and 28 of the
// device's standard functions.

#include "engine/pictures/raster.h"
#include "engine/utilities/texture_records.h"
#include "runtime/guest.h"

namespace qv::game {

// An entry of the device's raster format table.
struct RasterFormatEntry : GuestRecord<8> {
  auto device_format() const { return Field<u32, 0>(); }
  auto depth() const { return Field<u8, 4>(); }
  auto has_alpha() const { return Field<u8, 5>(); }
};

// What the library's level and surface locks fill.
struct LockedRect : GuestRecord<8> {
  auto pitch() const { return Field<s32, 0>(); }
  auto bits() const { return Field<u32, 4>(); }
};

constexpr u32 kRasterDeviceExtPlugin = 0x40C;

// Raster types (type byte).
enum RasterType : u8 {
  kRasterNormal = 0,
  kRasterZBuffer = 1,
  kRasterCamera = 2,
  kRasterUnsupported = 3,
  kRasterTexture = 4,
  kRasterCameraTexture = 5,
};

// Flag byte (+0x21): the raster has no device resource of its own.
constexpr u8 kRasterNoResource = 0x80;
// Format byte.
constexpr u8 kFormatCodeMask = 0x0F;
constexpr u8 kFormatRegenerateMips = 0x10;
constexpr u8 kFormatPalette8 = 0x20;
constexpr u8 kFormatPalette4 = 0x40;
constexpr u8 kFormatPalettised = kFormatPalette8 | kFormatPalette4;
// Lock state (+0x22).
constexpr u8 kLockedRead = 0x02;
constexpr u8 kLockedWrite = 0x04;
constexpr u8 kPaletteLockedRead = 0x08;
constexpr u8 kPaletteLockedWrite = 0x10;
constexpr u8 kLockedRaw = 0x20;
// Lock modes.
constexpr u32 kLockWrite = 1;
constexpr u32 kLockRead = 2;
constexpr u32 kLockRaw = 8;
// Format groups of the format table.
constexpr u32 kGroupSwizzled = 0;
constexpr u32 kGroupLinear = 1;

constexpr u8 kNoLockedLevel = 255;
// The console's 8-bit palettised texture format.
constexpr u32 kPalettisedDeviceFormat = 11;
// Device errors: a library creation failed; a lock or unlock of a raster type it cannot take.
constexpr u32 kErrorDeviceCreate = 2;
constexpr u32 kErrorBadLock = 0x8000000E;
constexpr u32 kErrorBadUnlock = 0x80000011;

// The standard functions: (out, in, number) -> TRUE or FALSE.
u32 DeviceRasterCreate(Env& g, u32, Guest<Raster> raster, u32 flags);
u32 DeviceRasterDestroy(Env& g, u32, Guest<Raster> raster, u32);
u32 DeviceTextureSetRaster(Env& g, u32 texture, u32 raster, u32);
u32 DeviceRasterSubRaster(Env& g, Guest<Raster> sub_raster, Guest<Raster> parent, u32);
u32 DeviceRasterLock(Env& g, u32 out, Guest<Raster> raster, u32 level_and_mode);
u32 DeviceRasterUnlock(Env& g, u32, Guest<Raster> raster, u32);
u32 DeviceRasterLockPalette(Env& g, u32 out, Guest<Raster> raster, u32 mode);
u32 DeviceRasterUnlockPalette(Env& g, u32, Guest<Raster> raster, u32);
u32 DeviceRasterMipLevelCount(Env& g, u32 out, Guest<Raster> raster, u32);

// Registers the device data (24 bytes, plugin 0x40C) and keeps its offset in the raster
// plugin's word; FALSE when the registry refused it.
u32 DeviceRasterPluginRegister(Env& g);
u32 DeviceRasterResolveFormat(Env& g, Guest<Raster> raster, u32 flags);
u32 RasterCreateTexture(Env& g, Guest<Raster> raster, u32 device_format, u32 levels);
// The format group in eax.
u32 DeviceRasterCreateTexture(Env& g, u32 group, Guest<Raster> raster);
// The raster in eax.
u32 DeviceRasterCreateDepthSurface(Env& g, Guest<Raster> raster);
u32 DeviceRasterSetSampleLevels(Env& g, Guest<Raster> raster, u32 value);
// The address of a texture word in edx and the level in cl; the stack words are the
// caller's to remove. The pitch.
s32 DeviceTextureLockLevel(Env& g, u32 texture_word, u8 level, u32, u32 texels_out, u32 pitch_out);

}  // namespace qv::game
