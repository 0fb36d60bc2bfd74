#pragma once
// DDS texture files read straight into rasters: the file found along the image search
// path, its levels copied into the locked raster levels (block-compressed data handed to
// the device as it is), DXT1 data tested for its one-bit transparency, and the raster
// wrapped in a texture named after the file. The byte size of a raster's mip level too.

#include "engine/pictures/raster.h"
#include "engine/utilities/texture_records.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u8 kDeviceFormatDxt1 = 12;  // 8-byte blocks; every other non-zero code has 16
constexpr u8 kDeviceFormatDxt3 = 14;
constexpr u8 kDeviceFormatDxt5 = 15;

RasterDeviceExt DeviceDataOf(const Env& g, Guest<Raster> raster);

// (raster, level) -> the level's bytes as the device holds them.
u32 RasterLevelBytes(Env& g, Guest<Raster> raster, u32 level);

u32 TextureReadDdsFile(Env& g, u32 name);
u32 TextureReadDds(Env& g, u32 path, u32 name);
u32 RasterDxt1HasTransparency(Env& g, Guest<Raster> raster);
u32 Dxt1BlockRegionHasIndex3(Env& g, u32 block, s32 rows, s32 columns);
u32 Dxt1BlockHasIndex3(Env& g, u32 block);

}  // namespace qv::game
