#pragma once
// The device's data on every raster, at the offset the raster plugin's word holds.

#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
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

inline RasterDeviceExt RasterDeviceExtOf(const Env& g, u32 raster) {
  return g[Guest<RasterDeviceExt>{raster + g.Load<u32>(kRasterDeviceExtOffset)}];
}

}  // namespace qv::game
