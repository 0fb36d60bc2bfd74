#pragma once
// The device layer's globals: what its open and start fill of the Direct3D device, its
// surfaces and the selected display mode, read by the device functions of rasters.

#include "runtime/guest.h"

namespace qv::game {

struct DeviceGlobals : GuestRecord<0x9C> {
  auto back_buffer() const { return Field<u32, 0x08>(); }  // the colour surface
  auto auto_depth_surface() const { return Field<u32, 0x0C>(); }
  auto depth_bits() const { return Field<u32, 0x20>(); }  // 16 or 32
  auto mode_bits() const { return Field<u32, 0x28>(); }   // of the selected display mode
  auto mode_width() const { return Field<s32, 0x30>(); }
  auto mode_height() const { return Field<s32, 0x34>(); }
  auto mode_format() const { return Field<u32, 0x40>(); }  // the console's format code
};

constexpr u32 kDeviceGlobals = 0x352940;

inline DeviceGlobals DeviceGlobalsOf(const Env& g) {
  return g[Guest<DeviceGlobals>{kDeviceGlobals}];
}

}  // namespace qv::game
