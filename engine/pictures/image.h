/*
 * Lays out pictures and the image module as views of guest memory and declares the functions that
 * work on them. The accessors name fixed byte offsets, so the order and size of the fields are
 * part of the data format and can't be changed freely. A picture is created first and given its
 * pixels in a separate step; its pixel address is for use after that. The path and scratch buffers
 * and the format list sit in one module block, which the file functions share.
 */
#pragma once
// Images: the engine's device-independent pictures, 32-bit pixels of four channel bytes
// (three colour bytes, then alpha) or 4- and 8-bit indices into a palette of such entries,
// one index a byte; the image module with its pool, gamma tables and path buffers; depth
// conversion, alpha, gamma, the exchange with rasters and the image chunk of streams.

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

struct Image : GuestRecord<28> {
  auto flags() const { return Field<u32, 0>(); }
  auto width() const { return Field<s32, 4>(); }
  auto height() const { return Field<s32, 8>(); }
  auto depth() const { return Field<s32, 12>(); }
  // Bytes from the start of one row to the next, so row y begins at pixels + y * stride; it need
  // not equal the width times the pixel size.
  auto stride() const { return Field<s32, 16>(); }
  auto pixels() const { return Field<u32, 20>(); }
  auto palette() const { return Field<u32, 24>(); }
};

constexpr u32 kImageOwnsPixels = 1;  // flags
constexpr u32 kImageGammaDone = 2;   // flags

struct ImageModule : GuestRecord<544> {
  auto image_pool() const { return Field<Guest<FixedPool>, 0x000>(); }
  auto search_path() const { return Field<u32, 0x004>(); }
  auto search_capacity() const { return Field<s32, 0x008>(); }
  // Each gamma table spans 0x100 bytes, one byte for each value of a colour channel; the accessors
  // give the table's address, not an entry.
  u32 gamma_table() const { return Address() + 0x00C; }
  u32 inverse_gamma_table() const { return Address() + 0x10C; }
  auto gamma() const { return Field<f32, 0x20C>(); }
  auto scratch() const { return Field<u32, 0x210>(); }
  auto scratch_capacity() const { return Field<s32, 0x214>(); }
  auto format_pool() const { return Field<Guest<FixedPool>, 0x218>(); }
  auto formats() const { return Field<u32, 0x21C>(); }
};

constexpr u32 kImagePlugin = 0x406;
constexpr u32 kImagesPerBlock = 20;
// Room for 255 characters and the zero byte.
constexpr u32 kImagePathBufferSize = 256;
constexpr u32 kImageChunk = 0x18;
constexpr u32 kImageStructChunk = 1;
constexpr u32 kImageStructSize = 16;
constexpr u32 kErrorBadDepth = 0x80000009;
constexpr u32 kErrorSizeMismatch = 0x8000000A;
constexpr u32 kErrorNoPixels = 0x80000016;
constexpr u32 kErrorUnknownDepth = 0x80000008;

// The image module's block inside the engine globals.
ImageModule ImageModuleBlock(const Env& g);

u32 ImageModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 ImageModuleClose(Env& g, u32 globals, u32 offset, u32 size);
u32 ImageCreate(Env& g, s32 width, s32 height, s32 depth);
u32 ImageDestroy(Env& g, Guest<Image> image);
// Gives back the image's own address on success, not the address of the pixels.
u32 ImageAllocatePixels(Env& g, Guest<Image> image);
u32 ImageFreePixels(Env& g, Guest<Image> image);
u32 ImageResize(Env& g, Guest<Image> image, s32 width, s32 height);
u32 ImageCopy(Env& g, Guest<Image> destination, Guest<Image> source);
u32 ImageCopySameDepth(Env& g, Guest<Image> destination, Guest<Image> source);
u32 ImageConvertDepth(Env& g, Guest<Image> destination, Guest<Image> source);
// Brightness is taken from the largest colour byte: 7, 90, 3 gives alpha 90. A result of 0 means
// failure.
u32 ImageAlphaFromBrightness(Env& g, Guest<Image> image);
// Gives 0 when the two sizes differ, for example a mask 3 pixels wide for a picture of 2.
u32 ImageCopyAlpha(Env& g, Guest<Image> destination, Guest<Image> source);
u32 ImageSetGamma(Env& g, f32 gamma);
f32 ImageGetGamma(Env& g);
u32 ImageGammaCorrect(Env& g, Guest<Image> image);
void ColoursApplyGamma(Env& g, u32 destination, u32 source, s32 count);
void ColoursApplyInverseGamma(Env& g, u32 destination, u32 source, s32 count);
u32 ColourApplyGamma(Env& g, u32 colour);
u32 ImageFromRaster(Env& g, Guest<Image> image, Guest<Raster> raster);
u32 RasterFromImage(Env& g, Guest<Raster> raster, Guest<Image> image);
u32 ImageFindRasterFormat(Env& g, Guest<Image> image, u32 flags, Out<s32> width, Out<s32> height,
                          Out<s32> depth, Out<u32> format);
u32 RasterReadPixel(Env& g, u32 out, Guest<Raster> raster, s32 x, s32 y);
s32 ImageRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy);
s32 ImageGetPluginOffset(Env& g, u32 id);
u32 ImageValidatePlugins();
u32 ImageStreamGetSize(Env& g, Guest<Image> image);
u32 ImageStreamWrite(Env& g, Guest<Image> image, Guest<Stream> stream);
u32 ImageStreamRead(Env& g, Guest<Stream> stream);
// Callers share this one buffer, so text left in it must be used before the next request. They
// take 0 as failure.
u32 ImageScratchBuffer(Env& g, s32 size);

}  // namespace qv::game
