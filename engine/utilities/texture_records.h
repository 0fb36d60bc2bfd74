#pragma once
// The records of the device texture functions beside the raster and the image: the
// device's data on every raster, at the offset the raster plugin's word holds, and the
// engine texture on a raster with its names and sampling word.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct RasterDeviceExt : GuestRecord<24> {
  auto resource() const { return Field<u32, 0x00>(); }
  auto palette() const { return Field<u32, 0x04>(); }
  auto lock_buffer() const { return Field<u32, 0x08>(); }
  auto locked_texels() const { return Field<u32, 0x0C>(); }
  auto locked_level() const { return Field<u8, 0x10>(); }
  // 0 when the device format follows the raster format; otherwise block compressed.
  auto texture_format() const { return Field<u8, 0x11>(); }
  auto has_alpha() const { return Field<u8, 0x12>(); }
  auto sample_levels() const { return Field<u8, 0x13>(); }
  auto level_count() const { return Field<u8, 0x14>(); }
};

constexpr u32 kTextureNameSize = 32;

struct Texture : GuestRecord<88> {
  auto raster() const { return Field<u32, 0x00>(); }
  auto dictionary() const { return Field<u32, 0x04>(); }
  u32 name() const { return Address() + 0x10; }
  u32 mask_name() const { return Address() + 0x30; }
  // Bits 0-7 the filter mode, 8-11 the U address mode, 12-15 the V address mode.
  auto sampling() const { return Field<u32, 0x50>(); }
  auto references() const { return Field<s32, 0x54>(); }
};

inline RasterDeviceExt RasterDeviceExtOf(const Env& g, u32 raster) {
  return g[Guest<RasterDeviceExt>{raster + g.Load<u32>(kRasterDeviceExtOffset)}];
}

}  // namespace qv::game
