#pragma once
// The device's conversions between images and rasters: a raster read into an 8- or
// 32-bit image (standard function 6), an image written into a raster in the raster's
// pixel format, palettising a 32-bit image for a palette raster (standard function 7),
// and the raster size and format that suit an image (standard function 9).

#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "runtime/guest.h"

namespace qv::game {

// Lock bits of a raster's state flags.
constexpr u8 kRasterPixelsRead = 0x02;
constexpr u8 kRasterPixelsWritten = 0x04;
constexpr u8 kRasterPaletteRead = 0x08;
constexpr u8 kRasterPaletteWritten = 0x10;
// Format-byte bits: the 8- and 4-bit palette formats, the luminance bit of the code.
constexpr u8 kRasterFormatPalette = 0x60;
constexpr u8 kRasterFormat4BitPalette = 0x40;
constexpr u8 kRasterFormat8BitPalette = 0x20;
constexpr u8 kRasterFormatLuminanceBit = 0x04;
// The largest side the device gives an image's raster.
constexpr s32 kRasterLargestSide = 4096;
// A depth pair the device does not convert.
constexpr u32 kErrorDepthsNotConverted = 2;

enum class RasterFitting : u8 { kPlain = 0, kPowerOfTwo = 1, kUnchanged = 2, kRefused = 3 };

// Standard function 6: (image, raster, not used); FALSE only when a lock fails.
u32 DeviceImageFromRaster(Env& g, Guest<Image> image, Guest<Raster> raster, u32 unused);
// The raster in edx.
void RasterToImage8(Env& g, Guest<Raster> raster, Guest<Image> image);
// The raster in esi.
void RasterToImage32(Env& g, Guest<Raster> raster, Guest<Image> image);

// Standard function 7: (raster, image, not used); FALSE only when a lock fails.
u32 DeviceRasterFromImage(Env& g, Guest<Raster> raster, Guest<Image> image, u32 unused);
// The raster in esi, the image in ebx.
void RasterCopyImageBytes(Env& g, Guest<Raster> raster, Guest<Image> image);
void RasterFromPalettisedImage(Env& g, Guest<Raster> raster, Guest<Image> image);
// A new image of the depth (4 or 8) with the colours of the 32-bit image quantised into its
// palette, or NULL.
u32 ImageMakePalettised(Env& g, Guest<Image> image, s32 depth);
// The raster in esi; the packer of its format called through the dispatcher per pixel.
void RasterFromImage16(Env& g, Guest<Raster> raster, Guest<Image> image);
void RasterFromImage32(Env& g, Guest<Raster> raster, Guest<Image> image);

// Standard function 9: (raster, image, requested flags).
u32 DeviceRasterFormatForImage(Env& g, Guest<Raster> raster, Guest<Image> image, u32 flags);
// The image in ecx: the format word that keeps its translucency.
u32 ImageChooseRasterFormat(Env& g, Guest<Image> image);
// The index of the highest set bit, -1 for 0.
s32 Log2Floor(u32 n);

}  // namespace qv::game
