/*
 * Lays typed views over fixed-size guest records and declares the calls that create, window, lock,
 * show and select rasters. The module record must be opened before rasters are created, since it
 * holds their pool. It also holds a base raster, which is current while the context stack is
 * empty; pushes and pops change the stack and tell the device which raster is selected. Plugin
 * data lies behind the 52 bytes of the raster record.
 */
#pragma once
// Rasters: the engine's handles on blocks of pixels whose memory, format and pixel work
// belong to the device, reached through its standard functions; the raster pool, the
// plugin data on rasters, windows into other rasters, locking, the mip level count and
// the stack of current raster contexts.

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

struct Raster : GuestRecord<52> {
  auto parent() const { return Field<u32, 0>(); }
  auto pixels() const { return Field<u32, 4>(); }
  auto palette() const { return Field<u32, 8>(); }
  auto width() const { return Field<s32, 12>(); }
  auto height() const { return Field<s32, 16>(); }
  auto depth() const { return Field<s32, 20>(); }
  auto stride() const { return Field<s32, 24>(); }
  auto x_offset() const { return Field<s16, 28>(); }
  auto y_offset() const { return Field<s16, 30>(); }
  auto type() const { return Field<u8, 32>(); }
  auto private_flags() const { return Field<u8, 33>(); }
  auto state_flags() const { return Field<u8, 34>(); }
  auto format() const { return Field<u8, 35>(); }
  auto device_word() const { return Field<u32, 36>(); }
  auto full_width() const { return Field<s32, 40>(); }
  auto full_height() const { return Field<s32, 44>(); }
  auto device_word_2() const { return Field<u32, 48>(); }
};

struct RasterRect : GuestRecord<16> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto width() const { return Field<s32, 8>(); }
  auto height() const { return Field<s32, 12>(); }
};

// The stack starts at byte 4 and takes 9 * 4 = 36 bytes, so it ends exactly at the depth word at
// byte 40; changing this number moves every later field.
constexpr u32 kRasterContextRoom = 9;

struct RasterModule : GuestRecord<100> {
  auto base() const { return Field<u32, 0>(); }
  auto stack() const { return Field<u32[kRasterContextRoom], 4>(); }
  auto depth() const { return Field<s32, 40>(); }
  Guest<Raster> base_raster() const { return {Address() + 44}; }
  auto pool() const { return Field<Guest<FixedPool>, 96>(); }
};

constexpr u32 kRasterPlugin = 0x407;
constexpr u32 kRastersPerBlock = 20;
// Must be set on a raster before RasterCreateSubRaster will make it a window; otherwise that call
// returns 0 and changes nothing.
constexpr u8 kRasterMayBeWindow = 0x80;      // private flags
constexpr u8 kRasterContent = 0x01;          // state flags: exchanged with images
constexpr u8 kRasterPaletteLocked = 0x18;    // state flags
constexpr u8 kRasterFormatMipLevels = 0x80;  // format byte
constexpr u32 kErrorNoRasterContext = 0x15;

u32 RasterModuleOpen(Env& g, u32 instance, u32 offset, u32 size);
u32 RasterModuleClose(Env& g, u32 instance, u32 offset, u32 size);
u32 RasterCreate(Env& g, s32 width, s32 height, s32 depth, u32 flags);
u32 RasterDestroy(Env& g, Guest<Raster> raster);
// Offsets add up through nested windows and the new parent is the root: a window at 5 inside one
// at 10 ends up at 15.
u32 RasterCreateSubRaster(Env& g, Guest<Raster> raster, Guest<Raster> parent,
                          Guest<RasterRect> rectangle);
u32 RasterGetOffset(Env& g, Guest<Raster> raster, Out<s16> x, Out<s16> y);
// Only the low eight bits of level count, placed above the mode: level 258 and mode 5 reach the
// device as 0x205.
u32 RasterLock(Env& g, Guest<Raster> raster, u32 level, u32 mode);
u32 RasterUnlock(Env& g, Guest<Raster> raster);
u32 RasterLockPalette(Env& g, Guest<Raster> raster, u32 mode);
u32 RasterUnlockPalette(Env& g, Guest<Raster> raster);
// Gives 1 without asking the device when the format byte lacks the mip bit, and -1 when the device
// refuses.
s32 RasterMipLevelCount(Env& g, Guest<Raster> raster);
u32 RasterShow(Env& g, Guest<Raster> raster, u32 device_argument, u32 flags);
u32 RasterPushContext(Env& g, Guest<Raster> raster);
u32 RasterPopContext(Env& g);
u32 RasterGetCurrentContext(Env& g);
u32 RasterContextOp14(Env& g, u32 value);
u32 RasterPairOp13(Env& g, u32 a, u32 b);
u32 RasterPointOp17(Env& g, Guest<Raster> raster, s32 x, s32 y);
u32 RasterPointOp19(Env& g, Guest<Raster> raster, s32 x, s32 y);
u32 RasterRectOp18(Env& g, Guest<Raster> raster, Guest<RasterRect> rectangle);
s32 RasterRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                         PluginConstructor destructor, PluginCopyFn copy);
s32 RasterGetPluginOffset(Env& g, u32 id);
u32 RasterValidatePlugins();

}  // namespace qv::game
