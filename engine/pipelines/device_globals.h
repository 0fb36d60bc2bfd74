#pragma once
// The device layer's globals: what its open and start fill of the Direct3D device, its
// surfaces and the selected display mode, read by the device functions of rasters; the
// present parameters the device is created and reset with.

#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// A display mode as the library enumerates it.
struct DisplayMode : GuestRecord<20> {
  auto width() const { return Field<u32, 0>(); }
  auto height() const { return Field<u32, 4>(); }
  auto refresh_rate() const { return Field<u32, 8>(); }
  auto flags() const { return Field<u32, 12>(); }
  auto format() const { return Field<u32, 16>(); }
};

constexpr u32 kDeviceNameSize = 80;

struct DeviceGlobals : GuestRecord<0x9C> {
  auto adapter_count() const { return Field<u32, 0x00>(); }
  auto device() const { return Field<u32, 0x04>(); }       // the Direct3D device, 0 when stopped
  auto back_buffer() const { return Field<u32, 0x08>(); }  // the colour surface
  auto auto_depth_surface() const { return Field<u32, 0x0C>(); }
  auto clear_stencil() const { return Field<u32, 0x10>(); }
  auto multisample_type() const { return Field<u32, 0x14>(); }
  auto depth_format() const { return Field<u32, 0x18>(); }
  auto mode_index() const { return Field<u32, 0x1C>(); }
  auto depth_bits() const { return Field<u32, 0x20>(); }  // 16 or 32
  auto mode_count() const { return Field<u32, 0x24>(); }
  auto mode_bits() const { return Field<u32, 0x28>(); }  // of the selected display mode
  auto mode_selected() const { return Field<u32, 0x2C>(); }
  auto mode() const { return Field<DisplayMode, 0x30>(); }
  auto mode_width() const { return Field<s32, 0x30>(); }
  auto mode_height() const { return Field<s32, 0x34>(); }
  auto mode_format() const { return Field<u32, 0x40>(); }  // the console's format code
  auto name() const { return Field<u8[kDeviceNameSize], 0x44>(); }
  auto present_flags() const { return Field<u32, 0x94>(); }
  auto refresh_rate() const { return Field<u32, 0x98>(); }
};

inline DeviceGlobals DeviceGlobalsOf(const Env& g) {
  return g[kDeviceGlobals];
}

// The present parameters, in the layout the library's device creation takes.
struct DevicePresentParams : GuestRecord<68> {
  auto width() const { return Field<u32, 0>(); }
  auto height() const { return Field<u32, 4>(); }
  auto format() const { return Field<u32, 8>(); }
  auto back_buffer_count() const { return Field<u32, 12>(); }
  auto multisample_type() const { return Field<u32, 16>(); }
  auto swap_effect() const { return Field<u32, 20>(); }
  auto window() const { return Field<u32, 24>(); }
  auto windowed() const { return Field<u32, 28>(); }
  auto auto_depth_stencil() const { return Field<u32, 32>(); }
  auto depth_format() const { return Field<u32, 36>(); }
  auto flags() const { return Field<u32, 40>(); }
  auto refresh_rate() const { return Field<u32, 44>(); }
  auto interval() const { return Field<u32, 48>(); }
  auto back_buffers() const { return Field<u32[3], 52>(); }
  auto depth_surface() const { return Field<u32, 64>(); }
};

// Presentation intervals: every vertical blank, or at once.
constexpr u32 kIntervalOne = 1;
constexpr u32 kIntervalImmediate = 0x80000000;

inline DevicePresentParams PresentParamsOf(const Env& g) {
  return g[Guest<DevicePresentParams>{kDevicePresentParams}];
}

}  // namespace qv::game
