/*
 * Reads a texture's picture and fits it to a raster size, reduces images to palettes, and rebuilds
 * a raster's mip levels. Images, names and rasters live in guest memory and are passed as
 * addresses, so results often come back through a word or array the caller supplies. Reading
 * resizes in 32 bits and then goes through the single-image palettiser. Mip filling builds a chain
 * of 32-bit images, puts it on one shared palette if the format asks for one, and writes each
 * level under a raster lock. Replaced images are destroyed along the way, except one the caller
 * has marked as its own.
 */
#include "engine/pictures/texture_images.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/pictures/image_files.h"
#include "engine/pictures/palette_tree.h"
#include "engine/pictures/resample.h"
#include "engine/pictures/textures.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

u32 Length(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text);
}

// A new image of the size and depth with its pixels, or 0.
u32 NewImage(Env& g, s32 width, s32 height, s32 depth) {
  const u32 image = ImageCreate(g, width, height, depth);
  if (image == 0) return 0;
  if (ImageAllocatePixels(g, {image}) == 0) {
    // The image exists before its pixels do, so a failed allocation has to give the image back.
    ImageDestroy(g, {image});
    return 0;
  }
  return image;
}

// Appends the text when it and the terminator fit the name buffer.
void AppendIfRoom(Env& g, u32 buffer, u32 text) {
  // The 1 is the terminator: 251 characters plus a 4-character key make 256 and fit, 252 do not,
  // and the buffer is then left as it was.
  if (Length(g, buffer) + Length(g, text) + 1 > kTextureNameBufferSize) return;
  g.Call(EngineStrings(g).append(), buffer, text);
}

// The name (or mask name) in the buffer, cut to 255 characters, with its extension key when
// one is found.
void PrepareName(Env& g, u32 buffer, u32 name) {
  CopyNameBounded(g, buffer, name, kTextureNameBufferSize);
  const u32 key = ImageFindFileExtension(g, buffer);
  if (key != 0) AppendIfRoom(g, buffer, key);
}

u32 ImageAt(Env& g, u32 images, u32 i) {
  return g.Load<u32>(images + 4 * i);
}

}  // namespace

s32 RasterPaletteDepth(u8 format) {
  // The 4-bit flag is tested first, so a format carrying both flags gives 4.
  if ((format & kRasterFormatPalette4) != 0) return 4;
  if ((format & kRasterFormatPalette8) != 0) return 8;
  return 0;
}

// The pointer is the address of a word holding the image. On success the old image is destroyed
// and the word holds the new one; on failure the result is 0 and both stay as they were. The depth
// may be at most 8, as 256 entries of 4 bytes fill the palette buffer exactly.
u32 ImagePalettise(Env& g, s32 depth, u32 image_pointer) {
  const Guest<Image> image{g.Load<u32>(image_pointer)};
  StackLocal tree_local(g, PaletteTree::kSize);
  StackLocal palette(g, kPaletteBufferSize);
  const Guest<PaletteTree> tree{tree_local.Address()};
  u32 done = 0;
  if (PaletteTreeOpen(g, tree) != 0) {
    PaletteTreeAddImage(g, tree, image, 1.0f);
    const u32 count = 1u << depth;
    PaletteBuild(g, palette.Address(), count, tree);
    const u32 made = NewImage(g, g[image].width(), g[image].height(), depth);
    if (made != 0) {
      const Image n = g[Guest<Image>{made}];
      PaletteTreeMapImage(g, n.pixels(), n.stride(), depth, 0, tree, image);
      CopyGuest(g, n.palette(), palette.Address(), 4 * count);
      // The source is read twice, for the tree and for the mapping, so it can go only now.
      ImageDestroy(g, image);
      g.Store<u32>(image_pointer, made);
      done = 1;
    }
    PaletteTreeClose(g, tree);
  }
  palette.Release();
  tree_local.Release();
  return done;
}

// Returns 1 in two different ways. Equal palettes are merely copied to the buffer and the array is
// untouched; otherwise every element is replaced by a new image pointing at the buffer. Element 0
// is read whatever the count, so the array needs at least one image.
u32 ImagesSharePalette(Env& g, u32 images, u32 palette, u32 kept, s32 count, s32 depth) {
  const u32 n = count > 0 ? static_cast<u32>(count) : 0;
  const Image first = g[Guest<Image>{ImageAt(g, images, 0)}];
  if (first.palette() != 0) {
    bool same = true;
    const u32 entries = 1u << depth;
    for (u32 i = 1; i < n && same; ++i) {
      const u32 other = g[Guest<Image>{ImageAt(g, images, i)}].palette();
      // Clearing the flag also skips the entry loop, which would otherwise read from address 0.
      if (other == 0) same = false;
      for (u32 e = 0; e < entries && same; ++e) {
        same = g.Load<u32>(first.palette() + 4 * e) == g.Load<u32>(other + 4 * e);
      }
    }
    if (same) {
      CopyGuest(g, palette, first.palette(), 4u << s32{first.depth()});
      return 1;
    }
  }
  StackLocal tree_local(g, PaletteTree::kSize);
  const Guest<PaletteTree> tree{tree_local.Address()};
  if (PaletteTreeOpen(g, tree) == 0) {
    tree_local.Release();
    return 0;
  }
  // All images enter the tree before the palette is built, so its colours are chosen for the whole
  // set.
  for (u32 i = 0; i < n; ++i) PaletteTreeAddImage(g, tree, {ImageAt(g, images, i)}, 1.0f);
  PaletteBuild(g, palette, 1u << depth, tree);
  u32 done = 1;
  for (u32 i = 0; i < n; ++i) {
    const Guest<Image> old{ImageAt(g, images, i)};
    const u32 made = NewImage(g, g[old].width(), g[old].height(), depth);
    if (made == 0) {
      // Stopping here leaves new images below i and old ones from i on, so every element is still
      // an image the caller can destroy.
      done = 0;
      break;
    }
    const Image m = g[Guest<Image>{made}];
    PaletteTreeMapImage(g, m.pixels(), m.stride(), depth, 0, tree, old);
    // The images refer to the caller's buffer instead of copying it, so it must outlive their use.
    m.palette() = palette;
    g.Store<u32>(images + 4 * i, made);
    if (old.address != kept) ImageDestroy(g, old);
  }
  PaletteTreeClose(g, tree);
  tree_local.Release();
  return done;
}

// The last four arguments are addresses of words. A preset width and height are used as they
// stand; if either is 0 the device's proposal is written to all four. The caller owns the returned
// image.
u32 TextureImageRead(Env& g, u32 name, u32 mask, u32 flags, u32 width, u32 height, u32 depth,
                     u32 raster_flags) {
  StackLocal buffers(g, 2 * kTextureNameBufferSize);
  const u32 name_buffer = buffers.Address();
  const u32 mask_buffer = name_buffer + kTextureNameBufferSize;
  PrepareName(g, name_buffer, name);
  // An absent or empty mask thus reaches the reader as an empty string.
  g.Store<u8>(mask_buffer, 0);
  if (mask != 0 && g.Load<u8>(mask) != 0) PrepareName(g, mask_buffer, mask);
  const u32 read = ImageReadWithMask(g, name_buffer, mask_buffer);
  buffers.Release();
  if (read == 0) return 0;
  const Guest<Image> image{read};
  if (g.Load<s32>(width) == 0 || g.Load<s32>(height) == 0) {
    if (ImageFindRasterFormat(g, image, flags, Out<s32>(g.mem, width), Out<s32>(g.mem, height),
                              Out<s32>(g.mem, depth), Out<u32>(g.mem, raster_flags)) == 0) {
      ImageDestroy(g, image);
      RaiseError(g, kBaseModule, kErrorNoRasterFormat);
      return 0;
    }
  }
  const s32 w = g.Load<s32>(width), h = g.Load<s32>(height);
  const s32 picture_depth = g[image].depth();
  if (s32{g[image].width()} == w && s32{g[image].height()} == h) return read;
  Guest<Image> source = image;
  // Palette indices are not colours and cannot be blended, so the picture becomes 32-bit before
  // resampling.
  if (picture_depth == 4 || picture_depth == 8) {
    const u32 expanded = NewImage(g, g[image].width(), g[image].height(), 32);
    if (expanded == 0) {
      ImageDestroy(g, image);
      return 0;
    }
    ImageCopy(g, {expanded}, image);
    ImageDestroy(g, image);
    source = {expanded};
  }
  const u32 resized = NewImage(g, w, h, 32);
  if (resized == 0) {
    ImageDestroy(g, source);
    return 0;
  }
  ImageResampleInto(g, {resized}, source);
  ImageDestroy(g, source);
  if (picture_depth != 4 && picture_depth != 8) return resized;
  StackLocal pointer(g, 4);
  g.Store<u32>(pointer.Address(), resized);
  // If this fails, the word still holds the resized 32-bit image, and that is returned.
  ImagePalettise(g, picture_depth, pointer.Address());
  const u32 result = g.Load<u32>(pointer.Address());
  pointer.Release();
  return result;
}

u32 RasterFillMipLevels(Env& g, Guest<Raster> raster, Guest<Image> image) {
  // This is a view of the raster in guest memory, not a snapshot: format changes reach the raster,
  // and width and height are read anew under each lock.
  const Raster r = g[raster];
  u32 top = 0;
  if (!image) {
    top = NewImage(g, r.width(), r.height(), 32);
    if (top != 0 && ImageFromRaster(g, {top}, raster) == 0) {
      ImageDestroy(g, {top});
      top = 0;
    }
  } else if (s32{g[image].depth()} == 32) {
    // The caller's own image serves as level 0, so later steps alter it in place and each destroy
    // compares against its address.
    top = image.address;
  } else {
    top = NewImage(g, r.width(), r.height(), 32);
    if (top != 0) ImageCopy(g, {top}, image);
  }
  if (top == 0) return 0;
  const u8 automatic = r.format() & kRasterFormatAutoMipLevels;
  r.format() &= static_cast<u8>(~kRasterFormatAutoMipLevels);
  StackLocal locals(g, 4 * kMaxMipLevels + kPaletteBufferSize);
  const u32 images = locals.Address();
  const u32 palette = images + 4 * kMaxMipLevels;
  g.Store<u32>(images, top);
  const s32 levels = RasterMipLevelCount(g, raster);
  // Destroys the level images 0 to `end` - 1, never the caller's.
  auto destroy_levels = [&](u32 end) {
    for (u32 i = 0; i < end; ++i) {
      const u32 level = ImageAt(g, images, i);
      if (level != image.address) ImageDestroy(g, {level});
    }
  };
  // The argument is the number of array slots already filled.
  auto fail = [&](u32 made) {
    destroy_levels(made);
    r.format() |= automatic;
    locals.Release();
    return 0u;
  };
  // The image array has 16 slots, so a larger count is refused before anything is written to it.
  if (levels < 1 || levels > static_cast<s32>(kMaxMipLevels)) return fail(1);
  const u32 n = static_cast<u32>(levels);
  for (u32 i = 1; i < n; ++i) {
    if (RasterLock(g, raster, i, 2) == 0) return fail(i);
    // Each level comes from the one above, at the size the raster shows while level i is locked:
    // 8x8 gives 4x4, 2x2, 1x1.
    const u32 resampled = ImageResample(g, {ImageAt(g, images, i - 1)}, r.width(), r.height());
    RasterUnlock(g, raster);
    if (resampled == 0) return fail(i);
    g.Store<u32>(images + 4 * i, resampled);
  }
  const s32 palette_depth = RasterPaletteDepth(r.format());
  if (palette_depth == 0) {
    for (u32 i = 0; i < n; ++i) ImageGammaCorrect(g, {ImageAt(g, images, i)});
  } else if (ImagesSharePalette(g, images, palette, image.address, levels, palette_depth) != 0) {
    // The rebuilt levels point at one palette, so correcting it through level 0 serves them all.
    ImageGammaCorrect(g, {ImageAt(g, images, 0)});
  } else {
    return fail(n);
  }
  for (u32 i = 0; i < n; ++i) {
    const u32 level = ImageAt(g, images, i);
    if (RasterLock(g, raster, i, 5) != 0) {
      RasterFromImage(g, raster, {level});
      RasterUnlock(g, raster);
    }
    if (level != image.address) ImageDestroy(g, {level});
  }
  r.format() |= automatic;
  // The shared palette lies in these locals, so they go only after the last level is written.
  locals.Release();
  return raster.address;
}

u32 TextureMipLevelName(Env& g, u32 name, u32 mask, u32 level) {
  const u8 suffix = MipLevelSuffix(g, static_cast<u8>(level));
  // Level 0 and levels past the table leave both names unchanged, and the result is still 1.
  if (suffix == 0) return 1;
  StackLocal text(g, 4);
  g.Store<u8>(text.Address(), 'm');
  g.Store<u8>(text.Address() + 1, suffix);
  g.Store<u8>(text.Address() + 2, 0);
  AppendIfRoom(g, name, text.Address());
  if (mask != 0 && g.Load<u8>(mask) != 0) AppendIfRoom(g, mask, text.Address());
  text.Release();
  return 1;
}

u8 MipLevelSuffix(Env& g, u8 level) {
  // Entry 0 is never read, and the upper bound keeps the index inside the table.
  if (level < 1 || level >= kMipLevelSuffixCount) return 0;
  return g.Load<u8>(kMipLevelSuffixes + level);
}

namespace {

// The register strings follow the order of the leading parameters; the others are passed on the
// stack.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::ImagePalettise, "eax"),
    QV_SYMBOL_ROW(Regcall, game::ImagesSharePalette, "eax"),
    QV_SYMBOL_ROW(Regcall, game::TextureImageRead, "ecx eax"),
    QV_SYMBOL_ROW(Cdecl, game::RasterFillMipLevels),
    QV_SYMBOL_ROW(Cdecl, game::TextureMipLevelName),
    QV_SYMBOL_ROW(Regcall, game::MipLevelSuffix, "eax"),
};

}  // namespace
}  // namespace qv::game
