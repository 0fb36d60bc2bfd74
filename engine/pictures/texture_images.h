#pragma once
// Texture images: the picture of a texture read by name with its mask and fitted to the
// raster the device proposes, images palettised alone or onto one shared palette, the
// regeneration of a raster's lower mip levels from its top level, and the names of
// mip-level files.

#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kTextureNameBufferSize = 256;
constexpr u32 kPaletteBufferSize = 1024;
// The level images a reader or the mip-level generator keeps: levels 0 to 15.
constexpr u32 kMaxMipLevels = 16;
constexpr u8 kRasterFormatAutoMipLevels = 0x10;
constexpr u8 kRasterFormatPalette8 = 0x20;
constexpr u8 kRasterFormatPalette4 = 0x40;
constexpr u32 kErrorNoRasterFormat = 0x80000009;

// The palette depth a raster format asks for, 4 or 8, or 0 for a true-colour format.
s32 RasterPaletteDepth(u8 format);

u32 ImagePalettise(Env& g, s32 depth, u32 image_pointer);
u32 ImagesSharePalette(Env& g, u32 images, u32 palette, u32 kept, s32 count, s32 depth);
u32 TextureImageRead(Env& g, u32 name, u32 mask, u32 flags, u32 width, u32 height, u32 depth,
                     u32 raster_flags);
u32 RasterFillMipLevels(Env& g, Guest<Raster> raster, Guest<Image> image);
u32 TextureMipLevelName(Env& g, u32 name, u32 mask, u32 level);
u8 MipLevelSuffix(Env& g, u8 level);

}  // namespace qv::game
