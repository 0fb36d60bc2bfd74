/*
 * Builds the texture by way of 32-bit images in guest memory: both rasters are read into images,
 * the bump image is brought to the colour image's size, its brightness becomes alpha, and the
 * joined picture goes into a new raster and texture. The entry point lends Build one scratch
 * block, which holds the raster format's out words and then the new name. The images belong to
 * Build and are destroyed on success and failure alike, so only the texture with its raster
 * outlives the call. A failed creation step undoes what was made before it and returns 0.
 */
#include "engine/utilities/bumped_texture.h"

#include "engine/core/guest_locals.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/resample.h"
#include "engine/utilities/texture_records.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr u32 kOpaqueWhite = 0xFFFFFFFF;
constexpr u32 kFilterBits = 0xFF;
constexpr u32 kAddressBits = 0xFF00;

// The format's four out words, then the name buffer.
constexpr u32 kWidthAt = 0, kHeightAt = 4, kDepthAt = 8, kFormatAt = 12, kNameAt = 16;
constexpr u32 kScratchSize = kNameAt + kTextureNameSize;

// A 32-bit image with pixels, or NULL with nothing left behind.
u32 NewImage(Env& g, s32 width, s32 height) {
  const Guest<Image> image{ImageCreate(g, width, height, 32)};
  if (!image) return 0;
  // Creating an image and giving it pixels are separate steps, so a failure here still has an
  // image to destroy. On success the caller owns the image.
  if (ImageAllocatePixels(g, image) == 0) {
    ImageDestroy(g, image);
    return 0;
  }
  return image.address;
}

// A 32-bit image of the raster's picture, or NULL.
u32 ImageOfRaster(Env& g, Guest<Raster> raster) {
  const Raster r = g[raster];
  const Guest<Image> image{NewImage(g, r.width(), r.height())};
  if (!image) return 0;
  if (ImageFromRaster(g, image, raster) == 0) {
    ImageDestroy(g, image);
    return 0;
  }
  return image.address;
}

u32 WhiteImage(Env& g, s32 width, s32 height) {
  const Guest<Image> image{NewImage(g, width, height)};
  if (!image) return 0;
  const Image i = g[image];
  for (s32 y = 0; y < height; ++y) {
    // Rows are found by the image's stride, which need not equal 4 * width.
    const u32 row = i.pixels() + static_cast<u32>(y) * static_cast<u32>(s32{i.stride()});
    for (s32 x = 0; x < width; ++x) g.Store<u32>(row + 4 * static_cast<u32>(x), kOpaqueWhite);
  }
  return image.address;
}

// One character of a, then one of b, a name that has run out giving nothing, until both
// have run out or the buffer holds 31 characters.
void InterleaveNames(Env& g, u32 buffer, u32 a, u32 b) {
  // The loop below never stores a terminator; it relies on this clearing for the zero after the
  // last character.
  for (u32 i = 0; i < kTextureNameSize; ++i) g.Store<u8>(buffer + i, 0);
  u32 next[2] = {a, b};
  bool done[2] = {false, false};
  u32 written = 0;
  while (written < kBumpedNameLength && !(done[0] && done[1])) {
    // "abc" and "XY" give "aXbYc". The length is tested here as well because the limit is odd: two
    // long names fill it with 16 characters of a and 15 of b, ending in the middle of a round.
    for (u32 k = 0; k < 2 && written < kBumpedNameLength; ++k) {
      if (done[k]) continue;
      const u8 c = g.Load<u8>(next[k]++);
      if (c == 0) {
        done[k] = true;
      } else {
        g.Store<u8>(buffer + written++, c);
      }
    }
  }
}

// The bump texture is read at once, so it must not be 0; the material texture may be. scratch must
// have kScratchSize bytes.
u32 Build(Env& g, u32 material_texture, u32 bump_texture, u32 scratch) {
  const Texture bump = g[Guest<Texture>{bump_texture}];
  const Guest<Raster> bump_raster{bump.raster()};
  Guest<Image> b{ImageOfRaster(g, bump_raster)};
  if (!b) return 0;
  Guest<Image> c{};
  if (material_texture != 0) {
    c = Guest<Image>{ImageOfRaster(g, Guest<Raster>{g[Guest<Texture>{material_texture}].raster()})};
  } else {
    // White is made at the bump image's size, so the size test below finds nothing to scale.
    c = Guest<Image>{WhiteImage(g, g[b].width(), g[b].height())};
  }
  // Captures b and c by reference, so after scaling it destroys the scaled image and not the one
  // already gone.
  const auto fail = [&]() -> u32 {
    if (c) ImageDestroy(g, c);
    ImageDestroy(g, b);
    return 0;
  };
  if (!c) return fail();
  const Image ci = g[c];
  if (s32{ci.width()} != s32{g[b].width()} || s32{ci.height()} != s32{g[b].height()}) {
    const Guest<Image> scaled{NewImage(g, ci.width(), ci.height())};
    if (!scaled) return fail();
    ImageResampleInto(g, scaled, b);
    ImageDestroy(g, b);
    b = scaled;
  }
  // The order matters: copying first would give c the alpha b had before its brightness was taken.
  ImageAlphaFromBrightness(g, b);
  ImageCopyAlpha(g, c, b);
  const auto out = [&](u32 at) { return Out<s32>(g.mem, scratch + at); };
  if (ImageFindRasterFormat(g, c, kTextureRasterType, out(kWidthAt), out(kHeightAt), out(kDepthAt),
                            Out<u32>(g.mem, scratch + kFormatAt)) == 0) {
    return fail();
  }
  // Without a material texture the format bits, sampling modes and first name come from the bump
  // texture, whose name is then interleaved with itself: "ab" becomes "aabb".
  const u32 source_texture = material_texture != 0 ? material_texture : bump_texture;
  const Texture source = g[Guest<Texture>{source_texture}];
  const u32 source_format = g[Guest<Raster>{source.raster()}].format();
  // Bits 0x10 and 0x80 of the source format move up to 0x1000 and 0x8000; the mask drops the rest.
  const u32 format =
      g.Load<u32>(scratch + kFormatAt) | ((source_format << 8) & kBumpedKeptFormatBits);
  const Guest<Raster> raster{RasterCreate(g, g.Load<s32>(scratch + kWidthAt),
                                          g.Load<s32>(scratch + kHeightAt),
                                          g.Load<s32>(scratch + kDepthAt), format)};
  if (!raster) return fail();
  const Guest<Texture> texture{
      RasterFromImage(g, raster, c) != 0 ? g.Call(sym::game::TextureCreate, raster.address) : 0};
  ImageDestroy(g, b);
  ImageDestroy(g, c);
  // Both images are already destroyed here, so fail must not be used again and only the raster is
  // left to undo.
  if (!texture) {
    RasterDestroy(g, raster);
    return 0;
  }
  const u32 sampling = source.modes();
  const u32 u = (sampling >> 8) & 0xF, v = (sampling >> 12) & 0xF;
  const Texture t = g[texture];
  u32 word = t.modes() & ~kAddressBits;
  // Modes of 0x1106 have 1 in both address fields, and both are carried over. When the fields
  // differ, they stay at the 0 set above.
  if (u == v) word |= u << 8 | v << 12;
  t.modes() = (word & ~kFilterBits) | (sampling & kFilterBits);
  InterleaveNames(g, scratch + kNameAt, source.name(), bump.name());
  g.Call(sym::game::TextureSetName, texture.address, scratch + kNameAt);
  return texture.address;
}

}  // namespace

u32 MaterialEffectMakeBumpedTexture(Env& g, u32 material_texture, u32 bump_texture) {
  StackLocal scratch(g, kScratchSize);
  const u32 texture = Build(g, material_texture, bump_texture, scratch.Address());
  // Build passes addresses inside this block to other calls, so it is released only after Build
  // has returned.
  scratch.Release();
  return texture;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectMakeBumpedTexture),
};

}  // namespace
}  // namespace qv::game
