/*
 * Carries out the device's raster functions on records in guest memory. Creation resolves type,
 * format and depth from the flags, then gives the raster's device data a new texture or depth
 * surface, or points it at a surface the device already holds. A lock finds that data through the
 * raster's parent, so a window works on its parent's resource, and leaves pixel address and stride
 * on the raster that was locked. The buffer, texels and level of a lock have one slot per parent,
 * so a texel lock must be unlocked before the next one on that parent. The rows at the end
 * register the functions with their calling conventions.
 */
#include "engine/pipelines/device_rasters.h"

#include <algorithm>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/texel_swizzle.h"
#include "engine/utilities/device_images.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The console library's workers: (width, height, depth, levels, usage, format, resource
// type) -> texture; (texture, level, locked rectangle, rectangle, flags); (resource) -> the
// new count; (size code) -> palette; (width, height, usage, format) -> surface; (surface,
// locked rectangle, rectangle, flags); (palette, flags) -> the entries.

constexpr u32 kTextureDepth = 1;
constexpr u32 kTextureResourceType = 3;
constexpr u32 kUsageDepthStencil = 2;
constexpr u32 kPaletteSize16 = 3;
constexpr u32 kPaletteSize256 = 0;
constexpr u32 kSurfaceLockReadOnly = 0x80;
// LockSurface adds this for the device's back buffer and auto depth surface, not for a depth
// surface the raster had made for itself.
constexpr u32 kSurfaceLockOwnSurface = 0x40;
constexpr u32 kPaletteLockReadOnly = 0x80;
// A bit of the creation flags. Shifted down by 8 with the rest of the format byte it becomes 0x80
// there.
constexpr u32 kMipLevelsFlag = 0x8000;
constexpr u8 kBlockCompressed8 = 12;  // any other non-zero code: 16-byte blocks

// The returned record is a view of guest memory: assigning to its fields changes the raster
// itself.
Raster R(const Env& g, Guest<Raster> raster) {
  return g[raster];
}

// Groups lie back to back, 11 entries of 8 bytes each, and the code is not limited to its group:
// group 0 with code 12 is at byte 96, which is entry 1 of group 1.
RasterFormatEntry FormatEntry(const Env& g, u32 group, u32 code) {
  return g[Guest<RasterFormatEntry>{kRasterFormatTable + kRasterFormatGroupSize * group +
                                    RasterFormatEntry::kSize * code}];
}

// The lock state lives on the raster and on its parent.
void SetLockBits(Env& g, Guest<Raster> raster, u8 bits) {
  // A raster that is its own parent has the same byte changed twice, which is harmless for an OR.
  R(g, raster).state_flags() |= bits;
  R(g, {R(g, raster).parent()}).state_flags() |= bits;
}
void ClearLockBits(Env& g, Guest<Raster> raster, u8 bits) {
  R(g, raster).state_flags() &= static_cast<u8>(~bits);
  R(g, {R(g, raster).parent()}).state_flags() &= static_cast<u8>(~bits);
}

// These are the types that may carry a palette; the palette lock and unlock refuse the others.
bool IsTextureType(u8 type) {
  return type == kRasterNormal || type == kRasterTexture || type == kRasterCameraTexture;
}

// texels + y x pitch + x x (pitch / the parent's width): a window's first pixel.
u32 WindowPixels(Env& g, Guest<Raster> raster, u32 texels, s32 pitch) {
  // For a 64-texel-wide parent with a pitch of 256, a texel is 256 / 64 = 4 bytes, so a window at
  // (8, 4) starts 4 x 256 + 8 x 4 = 1056 bytes in. The parent's width must not be 0. The products
  // are taken unsigned, so a large offset wraps instead of overflowing a signed value.
  const Raster r = R(g, raster);
  const s32 parent_width = R(g, {r.parent()}).width();
  const s32 texel_bytes =
      cpu::Divide<s32>(g.ctx, g.mem, pitch, parent_width, sym::game::DeviceRasterLock.address)
          .quotient;
  return texels + static_cast<u32>(s32{r.y_offset()}) * static_cast<u32>(pitch) +
         static_cast<u32>(s32{r.x_offset()}) * static_cast<u32>(texel_bytes);
}

// The level may be any byte; the shift takes its low five bits, as the processor's does.
u32 LevelSide(s32 side, u32 level) {
  // A side of 256 at level 2 is 64. A side shifted down to 0 counts as 1, so the small levels of a
  // long, narrow texture keep at least one row and column. Level 34 gives the same side as level
  // 2.
  return std::max<u32>(static_cast<u32>(side >> (level & 31)), 1);
}

// Linear textures need no copy: the caller gets the address of the device's own texels, and the
// raster's width and height stay those of level 0. The resource, locked texels and level belong to
// the parent's data, while stride and pixels go on the raster passed in.
u32 LockLinear(Env& g, Guest<Raster> raster, u32 level, u32 mode) {
  const Guest<Raster> parent{R(g, raster).parent()};
  const RasterDeviceExt x = RasterDeviceExtOf(g, parent.address);
  StackLocal pitch(g, 4);
  StackLocal texels(g, 4);
  // The address of the resource word is passed, not its value, because DeviceTextureLockLevel
  // loads the texture from it.
  DeviceTextureLockLevel(g, x.resource().Address(), static_cast<u8>(level), 0, texels.Address(),
                         pitch.Address());
  // Both results are read before the stack words are given back, in the reverse of the order they
  // were taken.
  const u32 bits = g.Load<u32>(texels.Address());
  const s32 stride = g.Load<s32>(pitch.Address());
  texels.Release();
  pitch.Release();
  x.locked_texels() = bits;
  R(g, raster).stride() = stride;
  R(g, raster).pixels() = WindowPixels(g, raster, bits, stride);
  x.locked_level() = static_cast<u8>(level);
  if ((mode & kLockRead) != 0) SetLockBits(g, raster, kLockedRead);
  if ((mode & kLockWrite) != 0) SetLockBits(g, raster, kLockedWrite);
  return R(g, raster).pixels();
}

// Surfaces have a single level, so no level is taken and locked_level is left as it was. The read
// and write modes become state bits here, and UnlockSurface clears them again.
u32 LockSurface(Env& g, Guest<Raster> raster, u32 mode) {
  const Guest<Raster> parent{R(g, raster).parent()};
  const RasterDeviceExt x = RasterDeviceExtOf(g, parent.address);
  const DeviceGlobals d = DeviceGlobalsOf(g);
  const u32 surface = x.resource();
  u32 flags =
      surface == d.back_buffer() || surface == d.auto_depth_surface() ? kSurfaceLockOwnSurface : 0;
  if ((mode & kLockRead) != 0) {
    flags |= kSurfaceLockReadOnly;
    SetLockBits(g, raster, kLockedRead);
  }
  if ((mode & kLockWrite) != 0) SetLockBits(g, raster, kLockedWrite);
  StackLocal rect(g, LockedRect::kSize);
  g.Call(sym::game::SdkSurfaceLockRect, surface, rect.Address(), 0u, flags);
  const LockedRect locked = g[Guest<LockedRect>{rect.Address()}];
  // The record is a view of the stack local, so its fields are copied out before the local is
  // released.
  const u32 bits = locked.bits();
  const s32 stride = locked.pitch();
  rect.Release();
  x.locked_texels() = bits;
  R(g, raster).stride() = stride;
  R(g, raster).pixels() = WindowPixels(g, raster, bits, stride);
  return R(g, raster).pixels();
}

// 0 when the lock was refused.
u32 LockSwizzled(Env& g, Guest<Raster> raster, u32 level, u32 mode) {
  // Uncompressed texels are handed out as a linear copy in lock_buffer, which UnlockSwizzled
  // swizzles back after a write and then frees. Raw locks and compressed textures get the device's
  // memory itself.
  const Raster r = R(g, raster);
  const Guest<Raster> parent{r.parent()};
  const Raster p = R(g, parent);
  const RasterDeviceExt x = RasterDeviceExtOf(g, parent.address);
  StackLocal pitch_word(g, 4);
  StackLocal texels_word(g, 4);
  DeviceTextureLockLevel(g, x.resource().Address(), static_cast<u8>(level), 0,
                         texels_word.Address(), pitch_word.Address());
  const u32 texels = g.Load<u32>(texels_word.Address());
  const s32 pitch = g.Load<s32>(pitch_word.Address());
  texels_word.Release();
  pitch_word.Release();
  // Both sides come from the parent's full size and have to be read before the raster's width and
  // height are overwritten below, since raster and parent may be the same record.
  const u32 w = LevelSide(p.width(), level);
  const u32 h = LevelSide(p.height(), level);
  const bool plain = u8{x.texture_format()} == 0 && (mode & kLockRaw) == 0;
  if (plain) {
    // The copy covers the whole level even when a window is locked: 64 rows with a pitch of 256
    // take 16384 bytes. If the allocator refuses, the function leaves before any size, pixel
    // address or state bit has changed, so there is nothing to unlock.
    x.lock_buffer() = g.Call(EngineMemory(g).allocate(), h * static_cast<u32>(pitch));
    if (x.lock_buffer() == 0) return 0;
  }
  if (parent.address == raster.address) {
    // While locked, the raster shows the size of its level, 64 x 64 for level 2 of a 256 x 256
    // texture. The full size is parked here for UnlockSwizzled to put back; a second lock before
    // that would park the level's size instead.
    r.full_width() = s32{r.width()};
    r.full_height() = s32{r.height()};
    r.width() = static_cast<s32>(w);
    r.height() = static_cast<s32>(h);
    r.pixels() = plain ? u32{x.lock_buffer()} : texels;
  } else if (!plain) {
    // Swizzled texels and compressed blocks are not laid out in rows of single texels, so a row
    // and column offset cannot find the window's first one. No buffer was allocated on this path.
    RaiseError(g, kBaseModule, kErrorBadLock);
    return 0;
  } else {
    // A window keeps its own width and height and points into the parent's copy. At (3, 2) in a
    // 256-wide, 32-bit parent that is 2 x 1024 + 3 x 4 = 2060 bytes in.
    r.pixels() = WindowPixels(g, raster, x.lock_buffer(), pitch);
  }
  x.locked_texels() = texels;
  r.stride() = pitch;
  x.locked_level() = static_cast<u8>(level);
  if ((mode & kLockRead) != 0) {
    SetLockBits(g, raster, kLockedRead);
    if (plain) {
      // The copy is filled for read locks alone. Under a write-only lock it holds whatever the
      // allocator returned, and the unlock stores the whole level, so the caller must fill all of
      // it or ask for reading as well.
      TexelsUnswizzle(g, static_cast<s32>(h), static_cast<s32>(w), x.lock_buffer(), texels,
                      static_cast<u32>(s32{r.depth()}), static_cast<u32>(pitch));
    }
  }
  if ((mode & kLockWrite) != 0) SetLockBits(g, raster, kLockedWrite);
  // The unlock is not told the mode, so this bit is how it learns that no copy was made.
  if ((mode & kLockRaw) != 0) SetLockBits(g, raster, kLockedRaw);
  return r.pixels();
}

// Also used for linear textures: their writes went straight to device memory, so only the
// bookkeeping has to be reset.
void UnlockSurface(Env& g, Guest<Raster> raster, RasterDeviceExt x) {
  R(g, raster).pixels() = 0;
  R(g, raster).stride() = 0;
  x.locked_level() = kNoLockedLevel;
  ClearLockBits(g, raster, kLockedRead | kLockedWrite);
}

void UnlockSwizzled(Env& g, Guest<Raster> raster, RasterDeviceExt x) {
  const Raster r = R(g, raster);
  const Guest<Raster> parent{r.parent()};
  if (parent.address == raster.address) {
    // The full size must be back before LevelSide is used below. Otherwise level 2 of a 256-wide
    // texture would be computed as 64 >> 2 = 16 instead of 64.
    r.width() = s32{r.full_width()};
    r.height() = s32{r.full_height()};
  }
  // State and level are copied to locals because both are cleared before the decision on the mip
  // levels is acted on.
  const u8 state = r.state_flags();
  const bool wrote = (state & kLockedWrite) != 0;
  const bool plain = u8{x.texture_format()} == 0 && (state & kLockedRaw) == 0;
  const u32 level = x.locked_level();
  if (wrote && plain) {
    const Raster p = R(g, parent);
    // The whole level goes back, from the parent's sides, even if the lock was taken through a
    // window. Depth and stride come from the locked raster, so the stride must not be zeroed
    // before this call.
    TexelsSwizzle(g, static_cast<s32>(LevelSide(p.height(), level)),
                  static_cast<s32>(LevelSide(p.width(), level)), x.locked_texels(), x.lock_buffer(),
                  static_cast<u32>(s32{r.depth()}), static_cast<u32>(s32{r.stride()}));
  }
  // A read lock drops its copy without storing it. Zeroing the word keeps a later unlock from
  // freeing the buffer again.
  if (plain && x.lock_buffer() != 0) {
    g.Call(EngineMemory(g).free(), u32{x.lock_buffer()});
    x.lock_buffer() = 0;
  }
  r.stride() = 0;
  r.pixels() = 0;
  // The lock is given up before the levels are regenerated: the generator locks level 0
  // for reading, and that unlock must not see this write again.
  const bool regenerate = wrote && (r.format() & kFormatRegenerateMips) != 0 && level == 0;
  x.locked_level() = kNoLockedLevel;
  ClearLockBits(g, raster, kLockedRead | kLockedWrite | kLockedRaw);
  // A raw write of level 0 counts too; a write to another level never starts the generator.
  if (regenerate) TextureGenerateMipmaps(g, raster.address, 0);
}

void ReleaseResource(Env& g, u32 resource) {
  if (resource != 0) g.Call(sym::game::SdkResourceRelease, resource);
}

}  // namespace

// The flags hold the type in bits 0 to 2, private flags in bits 3 to 7 and the format byte above
// them: 0x8504 is type 4 with format 0x85, whose code is 5. A code of 0 asks for a default, which
// depends on the type and, for some types, on the device's depth or display mode.
u32 DeviceRasterResolveFormat(Env& g, Guest<Raster> raster, u32 flags) {
  const Raster r = R(g, raster);
  const u8 type = static_cast<u8>(flags & 7);
  r.type() = type;
  r.private_flags() = static_cast<u8>(flags & 0xF8);
  u8 format = static_cast<u8>(flags >> 8);
  const u8 code = format & kFormatCodeMask;
  const bool given = code != 0;
  const DeviceGlobals d = DeviceGlobalsOf(g);
  switch (type) {
    case kRasterNormal:
      if (given) {
        r.depth() = u8{FormatEntry(g, kGroupLinear, code).depth()};
      } else {
        // The default code is OR-ed in so the upper bits survive: 0x80 becomes 0x85.
        format |= 5;
        r.depth() = 32;
      }
      break;
    case kRasterTexture:
      if (!given) {
        format |= 5;
        r.depth() = 32;
      } else if ((format & kFormatPalettised) != 0) {
        // A palettised texel is an 8-bit index with either palette flag, so the table is not
        // consulted.
        r.depth() = 8;
      } else {
        r.depth() = u8{FormatEntry(g, kGroupSwizzled, code).depth()};
      }
      break;
    case kRasterCameraTexture:
      if (given) {
        // With a given code the depth still follows the device's depth buffer, not the format
        // table.
        r.depth() = static_cast<s32>(u32{d.depth_bits()});
      } else if (d.depth_bits() == 32) {
        format |= 6;
        r.depth() = 32;
      } else if (d.depth_bits() == 16) {
        format |= 2;
        r.depth() = 16;
      }
      break;
    case kRasterCamera:
      if (given) {
        // An explicit format is reported as an error, yet the function goes on to return 1 with
        // the requested byte stored and the depth untouched.
        RaiseError(g, kBaseModule, kErrorBadRaster);
        break;
      }
      r.depth() = static_cast<s32>(u32{d.mode_bits()});
      switch (u32{d.mode_format()}) {
        case 0x12:  // linear A8R8G8B8
          // Plain assignment: a camera raster takes the display's format and loses the upper bits
          // of the requested byte.
          format = 5;
          break;
        case 0x1E:  // linear X8R8G8B8
          format = 6;
          break;
        case 0x11:  // linear R5G6B5
          format = 2;
          break;
        case 0x1C:  // linear X1R5G5B5
          format = 1;
          break;
        default:
          RaiseError(g, kBaseModule, kErrorBadRaster);
          break;
      }
      break;
    case kRasterZBuffer:
      if (given) {
        RaiseError(g, kBaseModule, kErrorBadRaster);
      } else if (d.depth_bits() == 32) {
        // This code and the 16-bit one below later index the depth-surface format table in
        // DeviceRasterCreateDepthSurface.
        format = 9;
        r.depth() = 32;
      } else if (d.depth_bits() == 16) {
        format = 7;
        r.depth() = 16;
      }
      break;
    default:
      // Types 3, 6 and 7 end here. Type and private flags are already written by now, the format
      // byte is not.
      RaiseError(g, kBaseModule, kErrorBadRaster);
      return 0;
  }
  r.format() = format;
  return 1;
}

// The palette is made before the texture, so a refused palette leaves nothing to undo and a
// refused texture has to release the palette. The level count must already be in the device data.
u32 DeviceRasterCreateTexture(Env& g, u32 group, Guest<Raster> raster) {
  const Raster r = R(g, raster);
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster.address);
  const u8 format = r.format();
  const u8 code = format & kFormatCodeMask;
  u32 device_format = 0;
  if ((format & kFormatPalettised) != 0) {
    x.palette() = g.Call(sym::game::SdkCreatePalette,
                         (format & kFormatPalette4) != 0 ? kPaletteSize16 : kPaletteSize256);
    if (x.palette() == 0) {
      RaiseError(g, kBaseModule, kErrorDeviceCreate);
      return 0;
    }
    device_format = kPalettisedDeviceFormat;
  } else {
    device_format = FormatEntry(g, group, code).device_format();
  }
  // Read from the table for palettised formats as well, by the code in their low four bits.
  x.has_alpha() = u8{FormatEntry(g, group, code).has_alpha()};
  x.resource() = g.Call(sym::game::SdkDeviceCreateTexture, static_cast<u32>(s32{r.width()}),
                        static_cast<u32>(s32{r.height()}), kTextureDepth, u32{x.level_count()}, 0u,
                        device_format, kTextureResourceType);
  if (x.resource() != 0) return 1;
  ReleaseResource(g, x.palette());
  x.palette() = 0;
  RaiseError(g, kBaseModule, kErrorDeviceCreate);
  return 0;
}

// The caller names the device format directly, and a refusal is told by the 0 returned, without
// raising an error.
u32 RasterCreateTexture(Env& g, Guest<Raster> raster, u32 device_format, u32 levels) {
  const Raster r = R(g, raster);
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster.address);
  x.level_count() = static_cast<u8>(levels);
  const u32 made = (r.format() & kRasterFormatMipLevels) != 0 ? levels : 1;
  x.resource() = g.Call(sym::game::SdkDeviceCreateTexture, static_cast<u32>(s32{r.width()}),
                        static_cast<u32>(s32{r.height()}), kTextureDepth, made, 0u, device_format,
                        kTextureResourceType);
  return x.resource() != 0 ? 1 : 0;
}

u32 DeviceRasterCreateDepthSurface(Env& g, Guest<Raster> raster) {
  const Raster r = R(g, raster);
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster.address);
  // One 4-byte word per code: code 7 is read at byte 28.
  const u32 format = g.Load<u32>(kDepthSurfaceFormats + 4 * (r.format() & kFormatCodeMask));
  x.resource() = g.Call(sym::game::SdkCreateImageSurface, static_cast<u32>(s32{r.width()}),
                        static_cast<u32>(s32{r.height()}), kUsageDepthStencil, format);
  if (x.resource() != 0) return 1;
  RaiseError(g, kBaseModule, kErrorDeviceCreate);
  return 0;
}

u32 DeviceRasterCreate(Env& g, u32, Guest<Raster> raster, u32 flags) {
  const Raster r = R(g, raster);
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster.address);
  // The device data is brought to a known state first, so each early return below leaves a raster
  // that owns no resource.
  r.stride() = 0;
  x.resource() = 0;
  x.palette() = 0;
  x.locked_level() = kNoLockedLevel;
  x.texture_format() = 0;
  x.has_alpha() = 0;
  x.sample_levels() = 1;
  if ((flags & kMipLevelsFlag) != 0) {
    // The larger side decides: 256 x 64 gives 8 and 6, so 1 + 8 = 9 levels, down to 1 x 1.
    const s32 larger = std::max(Log2Floor(static_cast<u32>(s32{r.width()})),
                                Log2Floor(static_cast<u32>(s32{r.height()})));
    x.level_count() = static_cast<u8>(1 + larger);
  } else {
    x.level_count() = 1;
  }
  if (DeviceRasterResolveFormat(g, raster, flags) == 0) return 0;
  if (s32{r.width()} == 0 || s32{r.height()} == 0) {
    // Has to follow the format step, which overwrites the private flags. The mark makes
    // DeviceRasterDestroy return before it releases anything.
    r.private_flags() |= kRasterNoResource;
    return 1;
  }
  const bool own = (r.private_flags() & kRasterNoResource) == 0;
  const DeviceGlobals d = DeviceGlobalsOf(g);
  switch (u8{r.type()}) {
    case kRasterNormal:
    case kRasterCameraTexture:
      return own ? DeviceRasterCreateTexture(g, kGroupLinear, raster) : 1;
    case kRasterTexture:
      return own ? DeviceRasterCreateTexture(g, kGroupSwizzled, raster) : 1;
    case kRasterZBuffer:
      if (!own) return 1;
      // A z-buffer of the display's size shares the device's auto depth surface. It is not marked,
      // so DeviceRasterDestroy recognises it by comparing the resource.
      if (s32{r.width()} == d.mode_width() && s32{r.height()} == d.mode_height()) {
        x.resource() = u32{d.auto_depth_surface()};
        return 1;
      }
      return DeviceRasterCreateDepthSurface(g, raster);
    case kRasterCamera:
      // The back buffer is borrowed: the mark keeps destruction from releasing it, while the
      // resource word still lets the raster be locked.
      r.private_flags() |= kRasterNoResource;
      x.resource() = u32{d.back_buffer()};
      return 1;
    default:
      RaiseError(g, kBaseModule, kErrorBadRaster);
      return 0;
  }
}

u32 DeviceRasterDestroy(Env& g, u32, Guest<Raster> raster, u32) {
  const Raster r = R(g, raster);
  // A window owns nothing; its resource goes with its parent.
  if (r.parent() != raster.address || (r.private_flags() & kRasterNoResource) != 0) return 1;
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster.address);
  switch (u8{r.type()}) {
    case kRasterZBuffer:
      if (x.resource() == DeviceGlobalsOf(g).auto_depth_surface()) return 1;
      [[fallthrough]];
    case kRasterNormal:
    case kRasterTexture:
    case kRasterCameraTexture:
      // Stage 0 has to let go of the raster while its texture still exists, so this precedes both
      // releases.
      g.Call(sym::game::Stage0RasterForget, raster.address);
      if ((r.format() & kFormatPalettised) != 0) ReleaseResource(g, x.palette());
      ReleaseResource(g, x.resource());
      return 1;
    case kRasterCamera:
      return 1;
    default:
      RaiseError(g, kBaseModule, kErrorBadRaster);
      return 0;
  }
}

u32 DeviceTextureSetRaster(Env& g, u32 texture, u32 raster, u32) {
  g.Store<u32>(texture, raster);
  return 1;
}

// The window takes over the parent's format fields but gets no resource. The lock functions reach
// the parent's through the parent word.
u32 DeviceRasterSubRaster(Env& g, Guest<Raster> sub_raster, Guest<Raster> parent, u32) {
  const Raster s = R(g, sub_raster);
  const Raster p = R(g, parent);
  s.stride() = s32{p.stride()};
  s.depth() = s32{p.depth()};
  s.type() = u8{p.type()};
  s.format() = u8{p.format()};
  return 1;
}

// The level is in the second byte and the mode in the lowest: 0x0202 locks level 2 for reading.
// The out word is written on success alone.
u32 DeviceRasterLock(Env& g, u32 out, Guest<Raster> raster, u32 level_and_mode) {
  const u32 level = (level_and_mode >> 8) & 0xFF;
  const u32 mode = level_and_mode & 0xFF;
  const u8 type = R(g, raster).type();
  if (type > kRasterCameraTexture || type == kRasterUnsupported) {
    RaiseError(g, kBaseModule, kErrorBadLock);
    return 0;
  }
  // Without a resource there is nothing to lock (and the window's offset would divide by
  // the width of a raster that has none).
  if (RasterDeviceExtOf(g, R(g, raster).parent()).resource() == 0) return 0;
  u32 pixels = 0;
  switch (type) {
    case kRasterNormal:
    case kRasterCameraTexture:
      pixels = LockLinear(g, raster, level, mode);
      break;
    case kRasterZBuffer:
    case kRasterCamera:
      pixels = LockSurface(g, raster, mode);
      break;
    default:
      // With types above 5 and type 3 already refused, kRasterTexture is what remains for this
      // branch.
      pixels = LockSwizzled(g, raster, level, mode);
      if (pixels == 0) return 0;
      break;
  }
  g.Store<u32>(out, pixels);
  return 1;
}

u32 DeviceRasterUnlock(Env& g, u32, Guest<Raster> raster, u32) {
  const RasterDeviceExt x = RasterDeviceExtOf(g, R(g, raster).parent());
  switch (u8{R(g, raster).type()}) {
    case kRasterTexture:
      UnlockSwizzled(g, raster, x);
      return 1;
    case kRasterNormal:
    case kRasterCameraTexture:
      // Linear textures clear their texel address and then share the surface path.
      x.locked_texels() = 0;
      [[fallthrough]];
    case kRasterZBuffer:
    case kRasterCamera:
      UnlockSurface(g, raster, x);
      return 1;
    default:
      RaiseError(g, kBaseModule, kErrorBadUnlock);
      return 0;
  }
}

u32 DeviceRasterLockPalette(Env& g, u32 out, Guest<Raster> raster, u32 mode) {
  const Raster r = R(g, raster);
  if (!IsTextureType(r.type())) {
    RaiseError(g, kBaseModule, kErrorBadLock);
    return 0;
  }
  // A window has no palette of its own: it uses its parent's.
  u32 palette = RasterDeviceExtOf(g, raster.address).palette();
  if (palette == 0) palette = RasterDeviceExtOf(g, r.parent()).palette();
  if (palette == 0) return 0;
  u32 flags = 0;
  if ((mode & kLockRead) != 0) {
    SetLockBits(g, raster, kPaletteLockedRead);
    flags = kPaletteLockReadOnly;
  }
  if ((mode & kLockWrite) != 0) {
    SetLockBits(g, raster, kPaletteLockedWrite);
    // Writing overrides the read-only flag, so a lock for both passes 0 while both state bits stay
    // set.
    flags = 0;
  }
  const u32 entries = g.Call(sym::game::SdkPaletteLock, palette, flags);
  r.palette() = entries;
  g.Store<u32>(out, entries);
  return 1;
}

u32 DeviceRasterUnlockPalette(Env& g, u32, Guest<Raster> raster, u32) {
  if (!IsTextureType(R(g, raster).type())) {
    RaiseError(g, kBaseModule, kErrorBadUnlock);
    return 0;
  }
  // Only the palette bits go; a texel lock on the same raster keeps its own.
  ClearLockBits(g, raster, kPaletteLockedRead | kPaletteLockedWrite);
  R(g, raster).palette() = 0;
  return 1;
}

u32 DeviceRasterMipLevelCount(Env& g, u32 out, Guest<Raster> raster, u32) {
  g.Store<u32>(out, RasterDeviceExtOf(g, raster.address).level_count());
  return 1;
}

u32 DeviceRasterPluginRegister(Env& g) {
  const s32 offset =
      RasterRegisterPlugin(g, RasterDeviceExt::kSize, kRasterDeviceExtPlugin, {}, {}, {});
  // A refused registration leaves the offset word as it was.
  if (offset < 0) return 0;
  g.Store<u32>(kRasterDeviceExtOffset, static_cast<u32>(offset));
  return 1;
}

u32 DeviceRasterSetSampleLevels(Env& g, Guest<Raster> raster, u32 value) {
  RasterDeviceExtOf(g, raster.address).sample_levels() = static_cast<u8>(value);
  return 1;
}

s32 DeviceTextureLockLevel(Env& g, u32 texture_word, u8 level, u32, u32 texels_out, u32 pitch_out) {
  // The library fills a record on the guest stack. Its two fields are copied out before the record
  // is released, and stored to the caller's words after that.
  StackLocal rect(g, LockedRect::kSize);
  g.Call(sym::game::SdkTextureLockRect, g.Load<u32>(texture_word), u32{level}, rect.Address(), 0u,
         0u);
  const LockedRect locked = g[Guest<LockedRect>{rect.Address()}];
  const s32 pitch = locked.pitch();
  const u32 bits = locked.bits();
  rect.Release();
  g.Store<u32>(texels_out, bits);
  g.Store<s32>(pitch_out, pitch);
  return pitch;
}

namespace {

// The string of a register row names the registers of the leading parameters in order; the
// remaining ones come from the stack. Changing a parameter list means changing its row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterCreate),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterDestroy),
    QV_SYMBOL_ROW(Cdecl, game::DeviceTextureSetRaster),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterSubRaster),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterLock),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterUnlock),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterLockPalette),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterUnlockPalette),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterMipLevelCount),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterPluginRegister),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterResolveFormat),
    QV_SYMBOL_ROW(Cdecl, game::RasterCreateTexture),
    QV_SYMBOL_ROW(Regcall, game::DeviceRasterCreateTexture, "eax"),
    QV_SYMBOL_ROW(Regcall, game::DeviceRasterCreateDepthSurface, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterSetSampleLevels),
    QV_SYMBOL_ROW(Regcall, game::DeviceTextureLockLevel, "edx ecx"),
};

}  // namespace
}  // namespace qv::game
