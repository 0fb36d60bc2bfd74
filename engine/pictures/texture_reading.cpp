/*
 * Makes a texture from a picture name and an optional mask name: an image is read, a raster is
 * created to fit it, the image is written into the raster, and a texture is wrapped around that.
 * TextureReadDefault picks the plain or the mipmapped reader by the module's load_mipmaps flag.
 * Both readers keep their working data in a ReaderFrame on the guest stack, and the image reader
 * fills its size, depth and flags words before CreateRaster uses them. On failure the readers
 * destroy the images and raster they hold and return 0.
 */
#include "engine/pictures/texture_reading.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/texture_images.h"
#include "engine/pictures/textures.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

// What one read keeps in its frame: the two name buffers, the shared palette, the level
// images and the raster size, depth and flags the image reader fills.
struct ReaderFrame
    : GuestRecord<2 * kTextureNameBufferSize + kPaletteBufferSize + 4 * kMaxMipLevels + 16> {
  // Offsets follow one another from here, so a buffer that grows moves those behind it. The final
  // 16 bytes of the record are the four words from width to raster_flags.
  u32 name() const { return Address(); }
  u32 mask() const { return Address() + kTextureNameBufferSize; }
  u32 palette() const { return Address() + 2 * kTextureNameBufferSize; }
  u32 images() const { return palette() + kPaletteBufferSize; }
  u32 width() const { return images() + 4 * kMaxMipLevels; }
  u32 height() const { return width() + 4; }
  u32 depth() const { return width() + 8; }
  u32 raster_flags() const { return width() + 12; }
};

// The buffers rebuilt from the caller's names, then the naming function asked for the level.
void PrepareLevel(Env& g, const ReaderFrame& f, u32 name, u32 mask_name, u32 level, u32 flags) {
  // The naming function edits these buffers in place, so they are copied afresh for each level.
  // Otherwise level 2 would be named from level 1's result.
  CopyNameBounded(g, f.name(), name, kTextureNameBufferSize);
  g.Store<u8>(f.mask(), 0);
  // A null mask name and an empty one both leave the mask buffer empty here; only WrapRaster tells
  // them apart.
  if (mask_name != 0 && g.Load<u8>(mask_name) != 0) {
    CopyNameBounded(g, f.mask(), mask_name, kTextureNameBufferSize);
  }
  const MipmapNamerFn namer = TextureModuleBlock(g).namer();
  if (namer) g.Call(namer, f.name(), f.mask(), level, flags);
}

u32 ReadImage(Env& g, const ReaderFrame& f, u32 flags) {
  return TextureImageRead(g, f.name(), f.mask(), flags, f.width(), f.height(), f.depth(),
                          f.raster_flags());
}

// Valid only after a successful ReadImage, which leaves the raster's measures in the frame.
u32 CreateRaster(Env& g, const ReaderFrame& f) {
  return RasterCreate(g, g.Load<s32>(f.width()), g.Load<s32>(f.height()), g.Load<s32>(f.depth()),
                      g.Load<u32>(f.raster_flags()));
}

// The texture of the raster, named as the caller named it; the raster is destroyed when no
// texture can be made.
u32 WrapRaster(Env& g, u32 raster, u32 name, u32 mask_name) {
  const u32 texture = TextureCreate(g, {raster});
  if (texture == 0) {
    RasterDestroy(g, {raster});
    return 0;
  }
  TextureSetName(g, {texture}, name);
  TextureSetMaskName(g, {texture}, mask_name != 0 ? mask_name : kMissingMaskText);
  return texture;
}

// Writes one image into the raster's current level; on failure the raster and the image
// are destroyed.
bool WriteOnly(Env& g, u32 raster, u32 image) {
  // The image is used up on both paths, so callers must not touch it afterwards. The raster
  // survives only on success.
  if (RasterFromImage(g, {raster}, {image}) == 0) {
    RasterDestroy(g, {raster});
    ImageDestroy(g, {image});
    return false;
  }
  ImageDestroy(g, {image});
  return true;
}

}  // namespace

u32 TextureReadDefault(Env& g, u32 name, u32 mask_name) {
  if (TextureModuleBlock(g).load_mipmaps() != 0) return TextureReadMipmapped(g, name, mask_name);
  // The plain reader takes the mask name first, the reverse of the other two. Both are u32, so the
  // compiler would not notice a swap.
  return TextureReadPlain(g, mask_name, name);
}

u32 TextureReadPlain(Env& g, u32 mask_name, u32 name) {
  StackLocal local(g, ReaderFrame::kSize);
  const ReaderFrame f = g[Guest<ReaderFrame>{local.Address()}];
  // Every return goes through this so that the guest frame is released. Arguments such as
  // WrapRaster's result are evaluated before the release.
  auto done = [&](u32 result) {
    local.Release();
    return result;
  };
  PrepareLevel(g, f, name, mask_name, 0, kReadFlagsPlain);
  g.Store<s32>(f.width(), 0);
  g.Store<s32>(f.height(), 0);
  u32 image = ReadImage(g, f, kReadFlagsPlain);
  if (image == 0) return done(0);
  const u32 raster = CreateRaster(g, f);
  if (raster == 0) {
    ImageDestroy(g, {image});
    return done(0);
  }
  const s32 palette_depth = RasterPaletteDepth(g[Guest<Raster>{raster}].format());
  if (palette_depth != 0) {
    // The palette step works on an array of image addresses, so the image goes through slot 0 and
    // is reloaded, as the slot may hold another one afterwards.
    g.Store<u32>(f.images(), image);
    ImagesSharePalette(g, f.images(), f.palette(), 0, 1, palette_depth);
    image = g.Load<u32>(f.images());
    // The palette lives in this frame, so the image must be written and destroyed before the frame
    // is released. WriteOnly does both.
    g[Guest<Image>{image}].palette() = f.palette();
  }
  ImageGammaCorrect(g, {image});
  if (!WriteOnly(g, raster, image)) return done(0);
  return done(WrapRaster(g, raster, name, mask_name));
}

u32 TextureReadMipmapped(Env& g, u32 name, u32 mask_name) {
  const TextureModule m = TextureModuleBlock(g);
  // generate_mipmaps counts only while load_mipmaps is set: with load 0 and generate 1 the flags
  // are still the plain ones.
  const u32 flags = m.load_mipmaps() == 0       ? kReadFlagsPlain
                    : m.generate_mipmaps() == 0 ? kReadFlagsMipLevels
                                                : kReadFlagsGeneratedMipLevels;
  StackLocal local(g, ReaderFrame::kSize);
  const ReaderFrame f = g[Guest<ReaderFrame>{local.Address()}];
  auto done = [&](u32 result) {
    local.Release();
    return result;
  };
  PrepareLevel(g, f, name, mask_name, 0, flags);
  g.Store<s32>(f.width(), 0);
  g.Store<s32>(f.height(), 0);
  const u32 top = ReadImage(g, f, flags);
  if (top == 0) return done(0);
  const u32 raster = CreateRaster(g, f);
  if (raster == 0) {
    ImageDestroy(g, {top});
    return done(0);
  }
  const Raster r = g[Guest<Raster>{raster}];
  // Kept in a local because the level loop overwrites the frame's flags word. With 0x9004 both
  // tests below see their bit and only the top image is written; with 0x8004 the code goes on to
  // read one image per level.
  const u32 made_flags = g.Load<u32>(f.raster_flags());
  if ((made_flags & 0x8000) == 0) {
    ImageGammaCorrect(g, {top});
    if (!WriteOnly(g, raster, top)) return done(0);
    return done(WrapRaster(g, raster, name, mask_name));
  }
  if ((made_flags & 0x1000) != 0) {
    if (!WriteOnly(g, raster, top)) return done(0);
    return done(WrapRaster(g, raster, name, mask_name));
  }
  auto image = [&](u32 level) { return g.Load<u32>(f.images() + 4 * level); };
  // Destroys the level images from `first` to `end` - 1, the highest first, and the raster.
  auto give_up = [&](u32 first, u32 end) {
    for (u32 l = end; l > first; --l) ImageDestroy(g, {image(l - 1)});
    RasterDestroy(g, {raster});
    return done(0);
  };
  // Slot 0 must be filled before the first give_up, which finds the images to destroy through the
  // frame.
  g.Store<u32>(f.images(), top);
  const s32 levels = RasterMipLevelCount(g, {raster});
  // A raster of more levels than the reader can hold (or none) is not read.
  if (levels < 1 || levels > static_cast<s32>(kMaxMipLevels)) return give_up(0, 1);
  const u32 n = static_cast<u32>(levels);
  for (u32 l = 1; l < n; ++l) {
    PrepareLevel(g, f, name, mask_name, l, flags);
    // While a level is locked the raster reports that level's size: level 1 of an 8 by 8 raster
    // gives 4 by 4. The next read is asked for exactly that.
    RasterLock(g, {raster}, l, 5);
    g.Store<s32>(f.width(), r.width());
    g.Store<s32>(f.height(), r.height());
    g.Store<s32>(f.depth(), r.depth());
    // Type in the low byte and format in the next: type 4 with format 0x80 gives 0x8004.
    g.Store<u32>(f.raster_flags(), u32{r.type()} | u32{r.format()} << 8);
    RasterUnlock(g, {raster});
    const u32 level = ReadImage(g, f, flags);
    // Level l has no image yet, so only 0 to l - 1 are destroyed.
    if (level == 0) return give_up(0, l);
    g.Store<u32>(f.images() + 4 * l, level);
  }
  const s32 palette_depth = RasterPaletteDepth(r.format());
  if (palette_depth != 0) {
    ImagesSharePalette(g, f.images(), f.palette(), 0, levels, palette_depth);
    // The levels share one palette, so correcting level 0 serves them all; a pass per level would
    // correct the same colours again.
    ImageGammaCorrect(g, {image(0)});
  } else {
    for (u32 l = 0; l < n; ++l) ImageGammaCorrect(g, {image(l)});
  }
  for (u32 l = 0; l < n; ++l) {
    if (RasterLock(g, {raster}, l, 5) != 0) {
      // Images below l were destroyed in earlier rounds, so the clean-up starts at l.
      if (RasterFromImage(g, {raster}, {image(l)}) == 0) return give_up(l, n);
      RasterUnlock(g, {raster});
    }
    ImageDestroy(g, {image(l)});
  }
  return done(WrapRaster(g, raster, name, mask_name));
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextureReadDefault),
    QV_SYMBOL_ROW(Regcall, game::TextureReadPlain, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::TextureReadMipmapped),
};

}  // namespace
}  // namespace qv::game
